#include "host/convert/format_options.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "host/cli/number_parse.h"
#include "host/convert/output_format.h"
#include "host/encoders/mp3_settings.h"

namespace {

// The writer that a format code selects decides which settings are read: the
// level only by the container writer (code 1); the bit rate by the component
// writers and the host's encoders; the file identifier and the finish mode by
// the writers whose components store or take them (codes 1, 4, 6, 9, 0x1004);
// the quality by the host's VBR MP3 encoder and, as a level, by code 1.
// WAVE and FLAC read none of these. The gain is not among them: quarnel applies
// it itself where the converter does not. The ID3v2 version is quarnel's own,
// for the formats it writes ID3v2 tags in: MP3, and WAVE's ID3v2 chunk.
enum EFormatOption : unsigned { kLevel = 1, kBitRate = 2, kFileId = 4, kFinishMode = 8, kQuality = 16, kId3v2 = 32 };

bool IsMp3Vbr(DWORD dwFormatValue) { return IsMp3Format(dwFormatValue) && (dwFormatValue & 0xFFFF) == kMp3CodecVbr; }

unsigned OptionsOfFormatValue(DWORD dwFormatValue)
{
    switch (static_cast<WORD>(dwFormatValue >> 16)) {
    case QCONV_FORMAT_CODE_VEXA: return kLevel | kBitRate | kQuality | kFileId | kFinishMode;
    case QCONV_FORMAT_CODE_TAMO:
    case QCONV_FORMAT_CODE_TAMO_MODE:
    case QCONV_FORMAT_CODE_TAMO_MODE2:
    case QCONV_FORMAT_CODE_MP4: return kBitRate | kFileId | kFinishMode;
    case QCONV_FORMAT_CODE_WAVE: return kId3v2;
    case QCONV_FORMAT_CODE_FLAC: return 0;
    default: return IsMp3Vbr(dwFormatValue) ? kBitRate | kQuality | kId3v2 : kBitRate | kId3v2;
    }
}

struct COptionUse {
    unsigned option;
    const char *pszName;
    const char *pszWhich; // the formats that use it, as the user reads it
    bool (*pfnGiven)(const CConvertOptions &options);
};

const COptionUse kOptionUses[] = {
    {kLevel, "--level", "the formats with bit-rate levels (format code 1)",
     [](const CConvertOptions &o) { return o.level.has_value(); }},
    {kBitRate, "--bitrate", "the lossy formats", [](const CConvertOptions &o) { return o.bitRate.has_value(); }},
    {kQuality, "--quality", "mp3 (VBR) and ogg", [](const CConvertOptions &o) { return o.quality.has_value(); }},
    {kFileId, "--file-id", "the formats that store a file identifier (format codes 1, 4, 6, 9 and 0x1004)",
     [](const CConvertOptions &o) { return o.fileId.has_value(); }},
    {kFinishMode, "--finish-mode", "the formats whose encoder takes a finish mode (format codes 1, 4, 6, 9 and 0x1004)",
     [](const CConvertOptions &o) { return o.finishMode.has_value(); }},
    {kId3v2, "--id3v2-version", "the formats with ID3v2 tags (mp3, and wav's ID3v2 chunk)",
     [](const CConvertOptions &o) { return o.id3v2Version.has_value(); }},
};

// Vorbis quality (oggenc's -q scale) of each level of the bundled Vorbis component.
constexpr std::array<int, 8> kVorbisQualityOfLevel = {0, 1, 2, 3, 5, 6, 8, 10};

DWORD VorbisLevelOfQuality(int nQuality)
{
    const auto it = std::lower_bound(kVorbisQualityOfLevel.begin(), kVorbisQualityOfLevel.end(), nQuality);
    return static_cast<DWORD>(std::min<std::ptrdiff_t>(it - kVorbisQualityOfLevel.begin(), 7));
}

std::string UnusedOptionError(const CConvertOptions &options, DWORD dwFormatValue)
{
    const unsigned used = OptionsOfFormatValue(dwFormatValue);
    for (const COptionUse &use : kOptionUses) {
        if (use.pfnGiven(options) && (used & use.option) == 0) {
            return std::string(use.pszName) + " is not used by " + DescribeFormat(dwFormatValue) + " output; it is for " +
                   use.pszWhich;
        }
    }
    return {};
}

std::string QualityRangeError(const CConvertOptions &options, DWORD dwFormatValue)
{
    constexpr int kMp3Best = 0;
    constexpr int kMp3Smallest = 9;
    const bool bOnScale = options.quality && *options.quality >= kMp3Best && *options.quality <= kMp3Smallest;
    if (!options.quality || !IsMp3Vbr(dwFormatValue) || bOnScale) {
        return {};
    }
    return "--quality " + std::to_string(*options.quality) + " is outside the scale of " +
           DescribeFormat(dwFormatValue) + " output: 0 (best) to 9 (smallest)";
}

struct CBitRateRange {
    WORD wFormatCode;
    DWORD nLowest;
    DWORD nHighest;
};

// What the bundled components take (0 is each one's default).
constexpr CBitRateRange kBitRateRanges[] = {
    {QCONV_FORMAT_CODE_VEXA, 32000, 500000},       {QCONV_FORMAT_CODE_TAMO, 6000, 510000},
    {QCONV_FORMAT_CODE_TAMO_MODE, 6000, 510000},   {QCONV_FORMAT_CODE_TAMO_MODE2, 6000, 510000},
    {QCONV_FORMAT_CODE_MP4, 32000, 512000},
};

std::string BitRateRangeError(const CConvertOptions &options, DWORD dwFormatValue)
{
    const auto wFormatCode = static_cast<WORD>(dwFormatValue >> 16);
    const DWORD nBitRate = options.bitRate.value_or(0);
    for (const CBitRateRange &range : kBitRateRanges) {
        const bool bOutside = nBitRate != 0 && (nBitRate < range.nLowest || nBitRate > range.nHighest);
        if (range.wFormatCode == wFormatCode && bOutside) {
            return "--bitrate " + KiloText(nBitRate) + " is outside what " + DescribeFormat(dwFormatValue) +
                   " output takes: " + KiloText(range.nLowest) + " to " + KiloText(range.nHighest);
        }
    }
    return {};
}

// --quality, --level and --bitrate each set the bit rate of the container
// writer's encoder, and the last one set would silently win.
std::string RateSettingsError(const CConvertOptions &options, DWORD dwFormatValue)
{
    const bool bSeveral = options.quality ? options.level || options.bitRate : options.level && options.bitRate;
    if ((OptionsOfFormatValue(dwFormatValue) & kLevel) == 0 || !bSeveral) {
        return {};
    }
    return "--quality, --level and --bitrate each set the bit rate of " + DescribeFormat(dwFormatValue) +
           " output: give one of them";
}

// The texts of every known format, each once, joined as a user reads a list.
std::string JoinWithOr(const std::function<std::string(const COutputFormat &)> &fnText)
{
    std::vector<std::string> texts;
    for (const COutputFormat &format : KnownOutputFormats()) {
        std::string one = fnText(format);
        if (std::find(texts.begin(), texts.end(), one) == texts.end()) {
            texts.push_back(std::move(one));
        }
    }
    std::string text;
    for (size_t i = 0; i < texts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + texts[i];
    }
    return text;
}

} // namespace

std::string FormatOptionsError(const CConvertOptions &options, DWORD dwFormatValue)
{
    for (const auto &check : {UnusedOptionError, QualityRangeError, BitRateRangeError, RateSettingsError}) {
        if (std::string error = check(options, dwFormatValue); !error.empty()) {
            return error;
        }
    }
    return {};
}

bool FormatStoresFileId(DWORD dwFormatValue)
{
    return (OptionsOfFormatValue(dwFormatValue) & kFileId) != 0;
}

std::optional<DWORD> EncoderLevel(const CConvertOptions &options, DWORD dwFormatValue)
{
    if (options.quality && static_cast<WORD>(dwFormatValue >> 16) == QCONV_FORMAT_CODE_VEXA) {
        return VorbisLevelOfQuality(*options.quality);
    }
    return options.level;
}

std::string KnownFormatNamesText()
{
    return JoinWithOr([](const COutputFormat &format) { return std::string(format.pszName); });
}

std::string KnownExtensionsText()
{
    return JoinWithOr([](const COutputFormat &format) { return std::string(format.pszExtension); });
}
