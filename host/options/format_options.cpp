/*
 * Decides which convert options a format accepts and turns accepted ones into encoder settings,
 * all by reading the format table's rows. FormatOptionsError needs only the format value, so it
 * can run first: it tries a fixed series of checks and returns the first error text.
 * FormatSettingsProblem comes later, when the sample rate is known, and handles the limits that
 * depend on it. DefaultOutputRate picks that rate when the user gives none, and EncoderLevel turns
 * a quality into a level, relying on the earlier checks to have refused conflicting options.
 * Errors are returned as text, with an empty string for success.
 */
#include "host/options/format_options.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "host/options/format_help.h"
#include "host/options/mp3_bit_rates.h"
#include "host/options/number_parse.h"
#include "host/options/supported_rates.h"

namespace {

bool TakesLevel(const COutputFormat &format) { return format.level.IsUsed(); }
// This also holds for a SetByQuality format such as mp3, so UnusedOptionError lets --bitrate
// through there and FormatSettingsProblem refuses it with a message that names the alternative.
bool TakesBitRate(const COutputFormat &format) { return format.bitRates.eRule != EBitRates::None; }
bool TakesQuality(const COutputFormat &format) { return format.quality.range.IsUsed(); }
bool TakesCompression(const COutputFormat &format) { return format.compression.range.IsUsed(); }
bool StoresFileId(const COutputFormat &format) { return format.eFileId != EFileId::None; }
bool TakesFinishMode(const COutputFormat &format) { return format.bFinishMode; }
bool HasId3v2Tags(const COutputFormat &format) { return format.bId3v2Tags; }
bool TakesOpusRateControl(const COutputFormat &format) { return format.bOpusRateControl; }
// Compares the whole value, so the host's own WAVE row, which has another value, does not count.
bool TakesRf64(const COutputFormat &format) { return format.dwValue == QCONV_FORMAT_WAVE; }

// One row per option: whether a format takes it, whether the user gave it, and the text for the
// error. The text is built by a function, so the format tables are searched for it only when an
// error is reported.
struct COptionUse {
    const char *pszName;
    bool (*pfnTakes)(const COutputFormat &format);
    bool (*pfnGiven)(const CConvertOptions &options);
    std::string (*pfnWhich)(); // the formats that use it, as the user reads it
};

// The order of the rows decides which option is named when several are unused. The three Opus rows
// test the same field for different values, so at most one of them counts as given.
const COptionUse kOptionUses[] = {
    {"--level", TakesLevel, [](const CConvertOptions &o) { return o.level.has_value(); },
     [] { return "the formats with bit-rate levels (" + FormatCodesText(TakesLevel) + ")"; }},
    {"--bitrate", TakesBitRate, [](const CConvertOptions &o) { return o.bitRate.has_value(); },
     [] { return std::string("the lossy formats"); }},
    {"--quality", TakesQuality, [](const CConvertOptions &o) { return o.quality.has_value(); },
     [] { return FormatNamesText(TakesQuality, true, " and "); }},
    {"--compression", TakesCompression, [](const CConvertOptions &o) { return o.compression.has_value(); },
     [] { return FormatNamesText(TakesCompression, false, " and "); }},
    {"--file-id", StoresFileId, [](const CConvertOptions &o) { return o.fileId.has_value(); },
     [] { return "the formats that store a file identifier (" + FormatCodesText(StoresFileId) + ")"; }},
    {"--finish-mode", TakesFinishMode, [](const CConvertOptions &o) { return o.finishMode.has_value(); },
     [] { return "the formats whose encoder takes a finish mode (" + FormatCodesText(TakesFinishMode) + ")"; }},
    {"--id3v2-version", HasId3v2Tags, [](const CConvertOptions &o) { return o.id3v2Version.has_value(); },
     [] { return "the formats with ID3v2 tags (" + FormatNamesText(HasId3v2Tags, true, " and ") + ")"; }},
    {"--vbr", TakesOpusRateControl, [](const CConvertOptions &o) { return o.opusRateControl == EOpusRateControl::Vbr; },
     [] { return FormatNamesText(TakesOpusRateControl, false, " and "); }},
    {"--cvbr", TakesOpusRateControl,
     [](const CConvertOptions &o) { return o.opusRateControl == EOpusRateControl::ConstrainedVbr; },
     [] { return FormatNamesText(TakesOpusRateControl, false, " and "); }},
    {"--hard-cbr", TakesOpusRateControl,
     [](const CConvertOptions &o) { return o.opusRateControl == EOpusRateControl::HardCbr; },
     [] { return FormatNamesText(TakesOpusRateControl, false, " and "); }},
    {"--rf64", TakesRf64, [](const CConvertOptions &o) { return o.rf64.has_value(); },
     [] { return FormatNamesText(TakesRf64); }},
};

// The union of one setting's ranges over the named formats and the bundled components. Both tables
// are needed, since the bit-rate levels appear only in component rows. Rows that do not use the
// setting are skipped, so their placeholder bounds cannot widen the result. For quality, 0 to 9
// and -1 to 10 give -1 to 10.
COptionRange WidestRange(const COptionRange &(*pfnRange)(const COutputFormat &format))
{
    COptionRange widest;
    for (const std::span<const COutputFormat> rows : {KnownOutputFormats(), EmbedderFormats()}) {
        for (const COutputFormat &format : rows) {
            const COptionRange &range = pfnRange(format);
            if (range.IsUsed()) {
                widest.nLowest = widest.IsUsed() ? std::min(widest.nLowest, range.nLowest) : range.nLowest;
                widest.nHighest = widest.IsUsed() ? std::max(widest.nHighest, range.nHighest) : range.nHighest;
            }
        }
    }
    return widest;
}

// The bundled component that wrote the format's kind of file with bit-rate
// levels, each of a quality the format's own --quality scale has; null for none.
const COutputFormat *LevelledComponentOfKind(const COutputFormat &format)
{
    const std::span<const COutputFormat> components = EmbedderFormats();
    const auto it = std::find_if(components.begin(), components.end(), [&format](const COutputFormat &component) {
        // File kinds are compared because the values differ: the component's format code is listed
        // among the ogg row's other codes, so both come out as the same kind.
        return TakesLevel(component) && !component.quality.levelQualities.empty() &&
               FileKindOfValue(component.dwValue) == FileKindOfValue(format.dwValue);
    });
    return it != components.end() ? &*it : nullptr;
}

// --level is the bundled component's: for the format that took its place, the
// same quality on its own scale.
std::string LevelForQualityError(const CConvertOptions &options, const COutputFormat &format)
{
    const COutputFormat *component = LevelledComponentOfKind(format);
    // Each of these cases is left to the later checks; only a format with a quality scale and a
    // levelled component of its kind gets the translated advice.
    if (!options.level || TakesLevel(format) || !TakesQuality(format) || component == nullptr) {
        return {};
    }
    const std::span<const int> qualities = component->quality.levelQualities;
    // A level past the end is clamped, and the message names the clamped one. For ogg, --level 4
    // suggests --quality 5, and --level 9 is treated as level 7, which suggests --quality 10. The
    // list is not empty here, as LevelledComponentOfKind requires, so the subtraction cannot wrap.
    const size_t level = std::min<size_t>(*options.level, qualities.size() - 1);
    return "--level is not used by " + DescribeFormat(format.dwValue) + " output: give --quality " +
           std::to_string(qualities[level]) + ", the quality of level " + std::to_string(level) +
           " (--level is for embedders' values of the bundled components, " + FormatCodesText(TakesLevel) + ")";
}

std::string UnusedOptionError(const CConvertOptions &options, const COutputFormat &format)
{
    for (const COptionUse &use : kOptionUses) {
        if (use.pfnGiven(options) && !use.pfnTakes(format)) {
            return std::string(use.pszName) + " is not used by " + DescribeFormat(format.dwValue) +
                   " output; it is for " + use.pfnWhich();
        }
    }
    return {};
}

std::string RangeError(const CConvertOptions &options, const COutputFormat &format)
{
    // Each test asks again whether the format takes the option, so a value is never measured
    // against the bounds of an unused range.
    if (options.quality && TakesQuality(format) && !format.quality.range.Contains(*options.quality)) {
        return "--quality " + std::to_string(*options.quality) + " is outside the scale of " +
               DescribeFormat(format.dwValue) + " output: " + QualityScaleText(format.quality);
    }
    if (options.compression && TakesCompression(format) && !format.compression.range.Contains(*options.compression)) {
        return "--compression " + std::to_string(*options.compression) + " is outside the levels of " +
               DescribeFormat(format.dwValue) + " output: " + std::to_string(format.compression.range.nLowest) +
               " to " + std::to_string(format.compression.range.nHighest);
    }
    if (options.level && TakesLevel(format) && !format.level.Contains(*options.level)) {
        return "--level " + std::to_string(*options.level) + " is outside the levels of " +
               DescribeFormat(format.dwValue) + " output: " + std::to_string(format.level.nLowest) + " to " +
               std::to_string(format.level.nHighest);
    }
    return {};
}

std::string BitRateRangeError(const CConvertOptions &options, const COutputFormat &format)
{
    // No bit rate and an explicit 0 both mean the encoder's default, which has no range to fit.
    // MP3's table depends on the sample rate, so it is left to FormatSettingsProblem.
    const DWORD nBitRate = options.bitRate.value_or(0);
    const COptionRange &range = format.bitRates.range;
    if (format.bitRates.eRule != EBitRates::Range || nBitRate == 0 || range.Contains(nBitRate)) {
        return {};
    }
    return "--bitrate " + KiloText(nBitRate) + " is outside what " + DescribeFormat(format.dwValue) +
           " output takes: " + KiloText(static_cast<DWORD>(range.nLowest)) + " to " +
           KiloText(static_cast<DWORD>(range.nHighest));
}

// --quality, --level and --bitrate each set the bit rate of a format that
// takes more than one of them, and one would silently win over the others.
std::string RateSettingsError(const CConvertOptions &options, const COutputFormat &format)
{
    std::vector<std::string> taken;
    int nGiven = 0;
    const auto count = [&](const char *pszOption, bool bTaken, bool bGiven) {
        // The list collects every rate setting the format has, while the counter covers only those
        // given. The message can therefore name an option the user did not type: a Vorbis
        // component value lists all three even when two were given.
        if (bTaken) {
            taken.emplace_back(pszOption);
            nGiven += bGiven ? 1 : 0;
        }
    };
    count("--quality", TakesQuality(format), options.quality.has_value());
    count("--level", TakesLevel(format), options.level.has_value());
    // Only a Range format counts here. For mp3, --quality with --bitrate passes this check and is
    // refused in FormatSettingsProblem.
    count("--bitrate", format.bitRates.eRule == EBitRates::Range, options.bitRate.has_value());
    if (nGiven < 2) {
        return {};
    }
    return JoinedList(taken, " and ") + " each set the bit rate of " + DescribeFormat(format.dwValue) +
           " output: give one of them";
}

std::string RateProblem(const COutputFormat &format, DWORD nRate)
{
    const CRateRange &rates = format.rates;
    // Only() is nonzero for a format with a single rate, such as opus at 48000 Hz, where a range
    // from 48000 to 48000 would read oddly.
    if (const DWORD nOnly = rates.Only()) {
        return std::string(format.pszKind) + " output is " + std::to_string(nOnly) + " Hz only, not " +
               std::to_string(nRate) + " Hz: leave out -r (any input is resampled) or give -r " + std::to_string(nOnly);
    }
    return std::string(format.pszKind) + " output allows rates from " + std::to_string(rates.nLowest) + " to " +
           std::to_string(rates.nHighest) + " Hz, not " + std::to_string(nRate) +
           " Hz; choose one with -r (44100 for music)";
}

// A VBR format refuses a bit rate, naming the formats of the same code that take one.
std::string SetByQualityProblem(const COutputFormat &format)
{
    // The mp3 and mp3cbr rows share a format code, so mp3 finds mp3cbr as a format to suggest. The
    // row passed in must have both a name and a note, as both go into the message.
    const WORD wFormatCode = format.FormatCode();
    const std::string takers = FormatNamesText([wFormatCode](const COutputFormat &other) {
        return other.FormatCode() == wFormatCode && other.bitRates.eRule != EBitRates::SetByQuality;
    });
    return "--bitrate sets the bit rate of " + takers + " output (-f " + takers + "); " + format.pszName +
           " output is " + format.pszNote + ", set with --quality " + std::to_string(format.quality.range.nLowest) +
           " to " + std::to_string(format.quality.range.nHighest);
}

} // namespace

COptionRange LevelRangeOfAnyFormat()
{
    // The explicit return type is required: without it the lambda would return a copy and would
    // not convert to the function pointer WidestRange takes.
    return WidestRange([](const COutputFormat &format) -> const COptionRange & { return format.level; });
}

COptionRange QualityRangeOfAnyFormat()
{
    return WidestRange([](const COutputFormat &format) -> const COptionRange & { return format.quality.range; });
}

COptionRange CompressionRangeOfAnyFormat()
{
    return WidestRange([](const COutputFormat &format) -> const COptionRange & { return format.compression.range; });
}

std::string FormatOptionsError(const CConvertOptions &options, DWORD dwFormatValue)
{
    const COutputFormat format = FormatOfValue(dwFormatValue);
    // The order matters. LevelForQualityError must precede UnusedOptionError, which would refuse
    // the same --level without suggesting a quality.
    for (const auto &check :
         {LevelForQualityError, UnusedOptionError, RangeError, BitRateRangeError, RateSettingsError}) {
        if (std::string error = check(options, format); !error.empty()) {
            return error;
        }
    }
    return {};
}

std::string FormatSettingsProblem(const COutputFormat &format, DWORD nRate, std::optional<DWORD> bitRate)
{
    // The rate is checked first because the MP3 table below is chosen by it, and advice on bit
    // rates is useless for a rate the format cannot have.
    if (!format.rates.Allows(nRate)) {
        return RateProblem(format, nRate);
    }
    // Any given bit rate is refused here, even 0, because the test is for presence and not for the
    // value.
    if (format.bitRates.eRule == EBitRates::SetByQuality && bitRate) {
        return SetByQualityProblem(format);
    }
    const DWORD nBitRate = bitRate.value_or(0);
    // A missing bit rate becomes 0, which IsMp3BitRate accepts as the default. 144k is refused at
    // 44100 Hz but accepted at 22050 Hz.
    if (format.bitRates.eRule == EBitRates::Mp3Table && !IsMp3BitRate(nBitRate, nRate)) {
        return std::string(format.pszKind) + " at " + std::to_string(nRate) + " Hz has no bit rate " +
               KiloText(nBitRate) + "; use one of " + Mp3BitRatesText(nRate);
    }
    return {};
}

DWORD FittingBitRate(const COutputFormat &format, DWORD nRate, DWORD nBitRate)
{
    return format.bitRates.eRule == EBitRates::Mp3Table ? Mp3NearestBitRate(nBitRate, nRate) : nBitRate;
}

DWORD DefaultOutputRate(const COutputFormat &format, DWORD nRate)
{
    if (const DWORD nOnly = format.rates.Only()) {
        return nOnly;
    }
    const DWORD nConverterRate = SupportedRateAtOrAbove(nRate);
    const DWORD nHighest = format.rates.nHighest;
    // A highest rate of 0 means the format sets no upper limit.
    if (nHighest == 0 || nConverterRate <= nHighest) {
        return nConverterRate;
    }
    const auto &rates = QCONV_SAMPLE_RATES;
    // Searching from the end finds the highest divisor first, which relies on the rates being
    // listed in ascending order. A divisor keeps the resampling ratio whole: 192000 with a highest
    // of 48000 gives 48000.
    const auto it = std::find_if(std::rbegin(rates), std::rend(rates), [nHighest, nConverterRate](DWORD nCandidate) {
        return nCandidate <= nHighest && nConverterRate % nCandidate == 0;
    });
    return it != std::rend(rates) ? *it : nHighest;
}

std::optional<DWORD> EncoderLevel(const CConvertOptions &options, DWORD dwFormatValue)
{
    const std::span<const int> qualities = FormatOfValue(dwFormatValue).quality.levelQualities;
    // The named ogg row has no level list, so its quality is not turned into a level here.
    if (!options.quality || qualities.empty()) {
        return options.level;
    }
    // The binary search needs the qualities in ascending order. With 0, 1, 2, 3, 5, 6, 8, 10,
    // quality 4 stops at 5 and gives level 4, and -1 gives level 0. A quality above the last entry
    // would land past the end, so the result is held to the last level.
    const auto it = std::lower_bound(qualities.begin(), qualities.end(), *options.quality);
    return static_cast<DWORD>(std::min<std::ptrdiff_t>(it - qualities.begin(), std::ssize(qualities) - 1));
}
