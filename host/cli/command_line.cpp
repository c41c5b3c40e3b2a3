/*
 * Turns the argument vector into a CParseResult: the chosen command with its options, or the text
 * of the first error met. For convert and sync the work hangs on one table, kConvertOptions, where
 * a row ties an option's names to its parser, its help text and the command that takes it.
 * CConvertArgumentParser walks the arguments, finds the row, and lets the row's parser check the
 * value and store it in CConvertOptions. Rules that span several options are checked only after
 * the walk, so the order of options does not matter for them. An empty string means success
 * throughout.
 */
#include "host/cli/command_line.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "host/library/input_shard.h"
#include "host/library/name_template.h"
#include "host/options/number_parse.h"
#include "host/options/format_help.h"
#include "host/options/format_options.h"
#include "host/options/output_formats.h"
#include "host/options/supported_rates.h"
#include "host/tags/tag_keys.h"

namespace {

// Builds the common error text of the value parsers. Invalid("--bits", "20", "16 or 24") gives:
// invalid value '20' for --bits: expected 16 or 24.
std::string Invalid(const char *option, std::string_view value, const char *expected)
{
    return std::string("invalid value '") + std::string(value) + "' for " + option + ": expected " + expected;
}

// One of the parsers the table points to. They share a signature so that a row can hold any of
// them: the value comes in as text, the result goes into options, and the return is an error or an
// empty string.
std::string ParseFormat(std::string_view value, CConvertOptions &options)
{
    // The member is assigned before it is tested, as in several parsers below. After a refusal
    // options may hold a half-made state, so callers must look at the error before they use
    // options.
    options.formatValue = ParseFormatArgument(value);
    if (!options.formatValue) {
        // The message lists the known names, which can be more than the installation can write;
        // hence the pointer to the formats command.
        return "unknown output format '" + std::string(value) + "': use " + KnownFormatNamesText() +
               " (quarnel formats lists those this installation writes)";
    }
    return {};
}

// Takes plain hertz or a k suffix, so 48000 and 48k store the same rate. Only a rate from the
// supported list passes; a number in between is refused, not rounded.
std::string ParseRate(std::string_view value, CConvertOptions &options)
{
    const std::optional<DWORD> rate = ParseUnsignedWithKilo(value);
    if (!rate || !IsSupportedRate(*rate)) {
        return "unsupported output rate '" + std::string(value) + "': the output rates are " + SupportedRatesText() +
               " (written as 44100, 44.1k or 48k)";
    }
    options.sampleRate = rate;
    return {};
}

// 1 to the converter's most: the output of any format has no more.
std::optional<DWORD> ParseChannelCount(std::string_view value)
{
    // Text that is no number and a number out of range both come back as nullopt, so callers have
    // a single failure to report. "2" gives 2, "0" gives nullopt.
    const std::optional<DWORD> count = ParseUnsigned32(value);
    return count && *count >= 1 && *count <= QCONV_MAX_CHANNELS ? count : std::nullopt;
}

// Shared by --channels and --max-channels. The upper limit comes from the same constant that
// ParseChannelCount tests, so the message and the check stay in step.
std::string ChannelCountError(const char *option, std::string_view value)
{
    const std::string expected = "a channel count from 1 to " + std::to_string(QCONV_MAX_CHANNELS);
    return Invalid(option, value, expected.c_str());
}

// Sets the exact channel count. --max-channels fills a separate member, and Parse refuses the two
// together once the walk is over.
std::string ParseChannels(std::string_view value, CConvertOptions &options)
{
    options.channels = ParseChannelCount(value);
    return options.channels ? std::string() : ChannelCountError("--channels", value);
}

std::string ParseMaxChannels(std::string_view value, CConvertOptions &options)
{
    options.maxChannels = ParseChannelCount(value);
    return options.maxChannels ? std::string() : ChannelCountError("--max-channels", value);
}

// The widest range of the formats that take a compression level; each
// format's own range is checked once the format is known.
std::string ParseCompression(std::string_view value, CConvertOptions &options)
{
    const COptionRange levels = CompressionRangeOfAnyFormat();
    const std::optional<DWORD> level = ParseUnsigned32(value);
    // The range test runs only after the parse has succeeded; the order of the two conditions
    // keeps an empty optional from being read.
    if (!level || !levels.Contains(*level)) {
        const std::string expected = "a compression level from " + std::to_string(levels.nLowest) + " to " +
                                     std::to_string(levels.nHighest) + " (" + CompressionHelp() + ")";
        return Invalid("--compression", value, expected.c_str());
    }
    options.compression = static_cast<int>(*level);
    return {};
}

// Compares text, not numbers, so "016" or "24 " is refused. After the check only two values are
// left, and the assignment needs no third case.
std::string ParseBits(std::string_view value, CConvertOptions &options)
{
    if (value != "16" && value != "24") {
        return Invalid("--bits", value, "16 or 24");
    }
    options.bits = value == "16" ? 16 : 24;
    return {};
}

std::string ParseRf64(std::string_view value, CConvertOptions &options)
{
    if (value != "auto" && value != "never") {
        return Invalid("--rf64", value, "auto or never");
    }
    options.rf64 = value == "auto" ? ERf64Mode::Auto : ERf64Mode::Never;
    return {};
}

// Gain has no range check here: whatever ParseDecimal accepts is stored, positive or negative.
std::string ParseGain(std::string_view value, CConvertOptions &options)
{
    options.gainDb = ParseDecimal(value);
    return options.gainDb ? std::string() : Invalid("--gain", value, "a number of decibels such as -6 or 3.5");
}

// --norm alone puts the peak at -1 dBFS; --norm=DB at DB.
std::string ParseNorm(std::string_view value, CConvertOptions &options)
{
    // The flag without a value arrives as an empty view and becomes -1.0. An empty view must
    // therefore keep meaning "default" here, unlike in the other number parsers.
    options.normDb = value.empty() ? std::optional<double>(-1.0) : ParseDecimal(value);
    // 0 itself is allowed, anything above it is not: --norm=0 passes and --norm=0.5 is refused.
    if (!options.normDb || *options.normDb > 0.0) {
        return Invalid("--norm", value, "a peak level of 0 dBFS or below such as -1 or -0.3");
    }
    return {};
}

// Selects track or album measurement. What counts as an album is a separate choice, made by
// --album-by.
std::string ParseReplayGain(std::string_view value, CConvertOptions &options)
{
    if (value != "track" && value != "album") {
        return Invalid("--replaygain", value, "track or album");
    }
    options.replayGain = value == "track" ? EReplayGainMode::Track : EReplayGainMode::Album;
    return {};
}

std::string ParseAlbumBy(std::string_view value, CConvertOptions &options)
{
    if (value != "folder" && value != "tag") {
        return Invalid("--album-by", value, "folder or tag");
    }
    options.albumBy = value == "folder" ? EAlbumBy::Folder : EAlbumBy::Tag;
    return {};
}

std::string ParseLoudness(std::string_view value, CConvertOptions &options)
{
    options.loudnessLufs = ParseDecimal(value);
    // The two ends are treated differently: -70 is accepted, 0 is refused. So -16 and -70 pass,
    // while -70.5 and 0 do not.
    if (!options.loudnessLufs || *options.loudnessLufs >= 0.0 || *options.loudnessLufs < -70.0) {
        return Invalid("--loudness", value, "an integrated loudness from -70 to below 0 LUFS such as -16 or -23");
    }
    return {};
}

std::string ParseTruePeak(std::string_view value, CConvertOptions &options)
{
    const std::optional<double> ceiling = ParseDecimal(value);
    // The member is written only after the check, so a refused ceiling leaves the earlier or
    // default value in place. 0 is the highest ceiling allowed.
    if (!ceiling || *ceiling > 0.0) {
        return Invalid("--true-peak", value, "a true-peak ceiling of 0 dBTP or below such as -1 or -2");
    }
    options.truePeakDbtp = *ceiling;
    return {};
}

std::string ParseMix(std::string_view value, CConvertOptions &options)
{
    if (value != "average" && value != "first") {
        return Invalid("--mix", value, "average or first");
    }
    // Stored as a flag, where false stands for "average". A later --mix average therefore undoes
    // an earlier --mix first.
    options.bMixFirst = value == "first";
    return {};
}

// Bits per second, or kbit/s with a k (128k). No encoder goes below 1000 bits
// per second, so a smaller plain number is kbit/s written without the k.
std::string ParseBitRate(std::string_view value, CConvertOptions &options)
{
    constexpr DWORD kLowestBitRate = 1000;
    options.bitRate = ParseUnsignedWithKilo(value);
    if (!options.bitRate) {
        return Invalid("--bitrate", value, "a bit rate such as 128k or 128000");
    }
    // Reading the last character relies on the early return above: only text that parsed as a
    // number gets here.
    const bool bKilo = value.back() == 'k' || value.back() == 'K';
    // Catches a forgotten k: "128" parses as 128, is below 1000, and leads to the question "did
    // you mean 128k?". "128k" and "128000" both pass. 0 is let through by this test.
    if (!bKilo && *options.bitRate != 0 && *options.bitRate < kLowestBitRate) {
        const std::string text(value);
        return "--bitrate " + text + " would be " + text + " bits per second; did you mean " + text + "k?";
    }
    return {};
}

// The widest range of the formats that take a level; each format's own range
// is checked once the format is known.
std::string ParseLevel(std::string_view value, CConvertOptions &options)
{
    const COptionRange levels = LevelRangeOfAnyFormat();
    options.level = ParseUnsigned32(value);
    // The value is already in options.level when the range is tested; the error return is what
    // keeps an out-of-range level from being used.
    if (!options.level || !levels.Contains(*options.level)) {
        const std::string expected =
            "a level from " + std::to_string(levels.nLowest) + " to " + std::to_string(levels.nHighest);
        return Invalid("--level", value, expected.c_str());
    }
    return {};
}

std::string ParseFileIdOption(std::string_view value, CConvertOptions &options)
{
    // An absent result means the text was not a valid identifier, so the member doubles as the
    // success flag for the return below.
    options.fileId = ParseFileId(value);
    return options.fileId ? std::string() : Invalid("--file-id", value, "40 hexadecimal digits");
}

std::string ParseFinishMode(std::string_view value, CConvertOptions &options)
{
    options.finishMode = ParseSigned32(value);
    // The optional is tested before it is read, so text that is no number ends in the same error
    // as a number other than 1 or 2.
    const bool bValid = options.finishMode && (*options.finishMode == 1 || *options.finishMode == 2);
    return bValid ? std::string() : Invalid("--finish-mode", value, "1 or 2");
}

// The widest scale of the formats that take a quality; each format's own range
// is checked once the format is known.
std::string ParseQuality(std::string_view value, CConvertOptions &options)
{
    const COptionRange qualities = QualityRangeOfAnyFormat();
    // Parsed as a signed number, unlike the compression level, so that a scale may reach below
    // zero. The range found above then decides.
    const std::optional<LONG> quality = ParseSigned32(value);
    if (!quality || !qualities.Contains(*quality)) {
        const std::string expected = "a whole number from " + std::to_string(qualities.nLowest) + " to " +
                                     std::to_string(qualities.nHighest) + " (" + QualityScalesShortText() + ")";
        return Invalid("--quality", value, expected.c_str());
    }
    options.quality = static_cast<int>(*quality);
    return {};
}

std::string ParseTag(std::string_view value, CConvertOptions &options)
{
    // Splits at the first equals sign only, so a value may contain more of them: "comment=a=b"
    // gives the key "comment" and the value "a=b".
    const size_t equals = value.find('=');
    if (equals == std::string_view::npos) {
        return "invalid --tag '" + std::string(value) + "': expected KEY=VALUE";
    }
    // An empty value is kept, not refused: "genre=" yields the key "genre" with an empty string,
    // the form the help describes for dropping a field.
    CTagArgument tag{std::string(value.substr(0, equals)), std::string(value.substr(equals + 1))};
    if (!IsKnownTagKey(tag.key)) {
        return "invalid tag key '" + tag.key +
               "': a key is printable ASCII without '=' (title, artist, "
               "MUSICBRAINZ_TRACKID, ...)";
    }
    // Tags are appended, so repeated --tag options add up in the order given, where most other
    // options let the last one win.
    options.tags.push_back(std::move(tag));
    return {};
}

std::string ParseId3v2Version(std::string_view value, CConvertOptions &options)
{
    if (value != "3" && value != "4") {
        return Invalid("--id3v2-version", value, "3 or 4");
    }
    options.id3v2Version = value == "3" ? 3 : 4;
    return {};
}

std::string ParseMaxInputSize(std::string_view value, CConvertOptions &options)
{
    const std::optional<uint64_t> size = ParseByteSize(value);
    // Zero is refused along with unreadable text, so a stored limit is at least one byte.
    if (!size || *size == 0) {
        return Invalid("--max-input-size", value, "a size in bytes such as 1048576, 512M or 8G");
    }
    options.maxInputSize = *size;
    return {};
}

std::string ParseJobs(std::string_view value, CConvertOptions &options)
{
    const std::optional<DWORD> jobs = ParseUnsigned32(value);
    // Both ends are checked: 0 jobs could convert nothing, and 1024 is the highest count accepted.
    if (!jobs || *jobs == 0 || *jobs > 1024) {
        return Invalid("--jobs", value, "a number of parallel conversions from 1 to 1024");
    }
    options.jobs = *jobs;
    return {};
}

// Makes one parser function per boolean member. The member is a template argument, so each
// instance fits the common parser signature and a table row needs no extra data. The value
// argument is ignored, and giving a flag twice changes nothing.
template <bool CConvertOptions::*pbMember>
std::string SetFlag(std::string_view, CConvertOptions &options)
{
    options.*pbMember = true;
    return {};
}

// --vbr, --cvbr, --hard-cbr: one of them, as often as it is given.
template <EOpusRateControl eRateControl>
std::string SetOpusRateControl(std::string_view, CConvertOptions &options)
{
    // Tests for a different earlier choice, not for any earlier choice: --vbr --vbr passes, --vbr
    // --cvbr is an error. The three flags share one member, so without this test the last one
    // would silently win.
    if (options.opusRateControl && *options.opusRateControl != eRateControl) {
        return "give one of --vbr, --cvbr and --hard-cbr";
    }
    options.opusRateControl = eRateControl;
    return {};
}

std::string ParseOutputDir(std::string_view value, CConvertOptions &options)
{
    options.outputDir = std::string(value);
    // An empty folder must be refused here, because later checks take an empty outputDir to mean
    // that no output folder was given.
    return options.outputDir.empty() ? std::string("-o needs a folder") : std::string();
}

std::string ParseNameTemplate(std::string_view value, CConvertOptions &options)
{
    std::string error;
    // The template is parsed here only to report mistakes at once. The parsed form is dropped and
    // the text is stored below.
    if (!CNameTemplate::Parse(value, error)) {
        return "--name: " + error;
    }
    options.nameTemplate = std::string(value);
    return {};
}

// Keeps the index and count that ParseInputShard read from K/N. Its error text is passed on as it
// stands, without an option name in front.
std::string ParseShard(std::string_view value, CConvertOptions &options)
{
    CInputShard shard;
    std::string error;
    if (!ParseInputShard(value, shard, error)) {
        return error;
    }
    options.nShardIndex = shard.nIndex;
    options.nShardCount = shard.nCount;
    return {};
}

std::string ParseFilesFrom(std::string_view value, CConvertOptions &options)
{
    options.filesFrom = std::string(value);
    // An empty name is refused for the same reason as with -o: an empty filesFrom is how the later
    // checks see that no list was given. "-" is an ordinary value here.
    return options.filesFrom.empty() ? std::string("--files-from needs a file (or - for standard input)")
                                     : std::string();
}

// "*.jpg,*.png,*.cue": shell patterns matched against a file's name.
std::string ParseCopyGlobs(std::string_view value, CConvertOptions &options)
{
    size_t at = 0;
    // Runs up to and including the end of the text, so the last pattern needs no comma after it.
    // For "a,,b" the commas found are 1 and 2, then 4 as the end: "a" is stored, the empty piece
    // skipped, "b" stored, and at becomes 5, which ends the loop.
    while (at <= value.size()) {
        // find returns npos when no comma is left; min turns that into the length of the text, so
        // the last piece is cut like the others.
        const size_t comma = std::min(value.find(',', at), value.size());
        if (comma > at) {
            options.sync.copyGlobs.emplace_back(value.substr(at, comma - at));
        }
        at = comma + 1;
    }
    return options.sync.copyGlobs.empty() ? Invalid("--copy", value, "patterns such as '*.jpg,*.png,*.cue'")
                                          : std::string();
}

std::string ParseLossySource(std::string_view value, CConvertOptions &options)
{
    // Pairs the accepted words with their enum values. A new choice needs a row here and a change
    // to the error text below.
    const std::pair<std::string_view, ELossySource> kChoices[] = {
        {"convert", ELossySource::Convert}, {"copy", ELossySource::Copy}, {"skip", ELossySource::Skip}};
    for (const auto &[name, choice] : kChoices) {
        if (value == name) {
            options.sync.lossySource = choice;
            return {};
        }
    }
    return Invalid("--lossy-source", value, "convert, copy or skip");
}

// --delete and --reencode have functions of their own because their members lie inside
// options.sync, and a pointer to a member of CConvertOptions, as SetFlag needs, cannot name them.
std::string SetDelete(std::string_view, CConvertOptions &options)
{
    options.sync.bDeleteGone = true;
    return {};
}

std::string SetReencode(std::string_view, CConvertOptions &options)
{
    options.sync.bReencode = true;
    return {};
}

// The help texts made from the format table.
std::string FormatHelp()
{
    const std::string fixed = FixedShapesHelp();
    // The predicate accepts every format, so the help text names all of them instead of a
    // selection.
    return FormatNamesText([](const COutputFormat &) { return true; }, true) +
           " (see quarnel formats); default: from OUTPUT's extension, with -o from INPUT's; a NAME that contradicts "
           "OUTPUT's extension is refused" +
           (fixed.empty() ? "" : ". " + fixed);
}

std::string FormatValueHelp()
{
    // Takes the first known format as a live example for the help text, so the format table must
    // have at least one entry.
    const DWORD dwValue = KnownOutputFormats().front().dwValue;
    // Large enough for any 32-bit value: ten characters of hex, four for " or ", at most ten
    // decimal digits and the terminating null make 25.
    char example[48];
    std::snprintf(example, sizeof example, "0x%08X or %u", dwValue, dwValue);
    return std::string("a 32-bit output format value, ") + example +
           "; with -o DIR only the values quarnel formats lists";
}

// This and the help functions around it are stored in the table as functions, not as text, because
// parts of their wording are put together from the format helpers when help is asked for.
std::string ChannelsHelp()
{
    return "exactly N output channels (1 to 8); default: the input's, and its layout, where the format holds them, "
           "else folded down to stereo. 2 from mono doubles it; 1 from stereo averages; 3 to 8 channels fold down to "
           "2 or 1 (centre and surrounds at -3 dB, LFE dropped). Each format's channels: " +
           ChannelRulesHelp();
}

std::string CompressionOptionHelp() { return "the encoder's compression level: " + CompressionHelp(); }

std::string QualityHelp() { return "the encoder's quality: " + QualityScalesHelp(); }

std::string BitRateHelp()
{
    return "bit rate in kbit/s with a k (128k) or in bit/s (128000), for " + BitRatesHelp() +
           ". With -o DIR an MP3 file whose rate has not the bit rate given gets the nearest it has, with a warning";
}

std::string LevelHelp()
{
    return "the converter's bit-rate level of the bundled components' values, " + LevelsHelp() +
           "; give one of --quality, --level and --bitrate (the named formats take --quality or --bitrate)";
}

std::string TagHelp()
{
    return "metadata; KEY is any field name (title, artist, album, albumartist, genre, date, comment, track, disc and "
           "composer are short for the usual ones); the first --tag of a key replaces the input's values, each further "
           "one adds a value, KEY= drops the field";
}

// Short names for the help sections, to keep the table rows readable. A row may carry a second
// help entry for another section, as --format does for embedders.
constexpr EOptionSection kMain = EOptionSection::Main;
constexpr EOptionSection kEmbedders = EOptionSection::Embedders;
constexpr EOptionSection kSync = EOptionSection::Sync;

// The single source for parsing and for help. A row holds the long name, the short letter or 0,
// whether a value must follow, the parser, one or two help entries and, where it matters, the one
// command that takes the option. Lookup returns the first match, so names and letters must be
// unique. A row marked neither ConvertOnly nor SyncOnly passes for both commands.
const CConvertOptionRow kConvertOptions[] = {
    {"output-dir",
     'o',
     true,
     ParseOutputDir,
     {kMain, "DIR",
      "write one output per input file into DIR (created when missing); several folders given keep their names "
      "(DIR/A/..., DIR/B/...), one folder's files go straight into DIR; DIR inside an input is never walked"},
     {},
     EOptionUse::ConvertOnly},
    {"format", 'f', true, ParseFormat, {kMain, "NAME", FormatHelp}, {kEmbedders, "VALUE", FormatValueHelp}},
    {"rate",
     'r',
     true,
     ParseRate,
     {kMain, "HZ",
      "output rate, 44100, 44.1k or 48k (13 rates from 8000 to 192000 Hz); default: the input's, or the next of "
      "the 13 above it (47999 -> 48000), within what the format takes; other input rates are resampled in quarnel "
      "(libsoxr, high quality)"}},
    {"channels", 'c', true, ParseChannels, {kMain, "N", ChannelsHelp}},
    {"max-channels",
     0,
     true,
     ParseMaxChannels,
     {kMain, "N",
      "fold down only the inputs with more than N channels (to stereo; to mono for 1); the others keep theirs"}},
    {"mix", 0, true, ParseMix, {kMain, "average|first", "with fewer channels: mix (default) or keep the first ones"}},
    {"bits",
     'b',
     true,
     ParseBits,
     {kMain, "16|24",
      "sample width; default 24 for float inputs and inputs of more than 16 bits, 16 otherwise (lossy inputs "
      "included)"}},
    {"rf64",
     0,
     true,
     ParseRf64,
     {kMain, "auto|never",
      "wav: a file known to pass WAVE's 4 GiB is written as RF64 (auto, the default) or refused before "
      "decoding (never); a stream of unknown length stops short of 4 GiB"}},
    {"no-dither",
     0,
     false,
     SetFlag<&CConvertOptions::bNoDither>,
     {kMain, nullptr, "round to nearest instead of TPDF dither when samples are recomputed"}},
    {"gain", 0, true, ParseGain, {kMain, "DB", "gain in decibels, any output format; clipped samples are counted"}},
    {"norm",
     0,
     false,
     ParseNorm,
     {kMain, "[=DB]", "a first pass finds the peak; the gain puts it at DB (default -1 dBFS)"}},
    {"loudness",
     0,
     true,
     ParseLoudness,
     {kMain, "LUFS",
      "a first pass measures the integrated loudness (EBU R 128); the gain brings it to LUFS, held where the true "
      "peak would pass --true-peak; not with --norm"}},
    {"loudness-album",
     0,
     false,
     SetFlag<&CConvertOptions::bLoudnessAlbum>,
     {kMain, nullptr, "with --loudness: one gain for each album (see --album-by), from its files played together"}},
    {"true-peak", 0, true, ParseTruePeak, {kMain, "DBTP", "the true-peak ceiling of --loudness; default -1 dBTP"}},
    {"replaygain",
     0,
     true,
     ParseReplayGain,
     {kMain, "track|album",
      "measure the output while converting and write ReplayGain 2.0 tags (Opus: R128 gains); album also gives "
      "each album's files the gain of all of them, their outputs appearing once the album is complete"}},
    {"album-by",
     0,
     true,
     ParseAlbumBy,
     {kMain, "folder|tag",
      "what makes an album for --replaygain album and --loudness-album: the input's folder (default) or its album "
      "tag"}},
    {"quality", 0, true, ParseQuality, {kMain, "N", QualityHelp}},
    {"compression", 0, true, ParseCompression, {kMain, "N", CompressionOptionHelp}},
    {"bitrate", 0, true, ParseBitRate, {kMain, "RATE", BitRateHelp}},
    {"level", 0, true, ParseLevel, {kEmbedders, "N", LevelHelp}},
    {"vbr",
     0,
     false,
     SetOpusRateControl<EOpusRateControl::Vbr>,
     {kMain, nullptr, "Opus: a variable bit rate around --bitrate (the default)"}},
    {"cvbr",
     0,
     false,
     SetOpusRateControl<EOpusRateControl::ConstrainedVbr>,
     {kMain, nullptr, "Opus: a variable bit rate held close to --bitrate"}},
    {"hard-cbr",
     0,
     false,
     SetOpusRateControl<EOpusRateControl::HardCbr>,
     {kMain, nullptr, "Opus: every packet at --bitrate"}},
    {"tag", 0, true, ParseTag, {kMain, "KEY=VALUE", TagHelp}},
    {"no-tags",
     0,
     false,
     SetFlag<&CConvertOptions::bNoTags>,
     {kMain, nullptr, "do not carry the input's own metadata and pictures over"}},
    {"id3v2-version",
     0,
     true,
     ParseId3v2Version,
     {kMain, "3|4", "ID3v2 version of MP3 tags and of WAVE's and AIFF's ID3v2 chunk; default 4, 3 for old players"}},
    {"salvage",
     0,
     false,
     SetFlag<&CConvertOptions::bSalvage>,
     {kMain, nullptr, "convert a damaged input as far as it decodes, with a warning"}},
    {"max-input-size",
     0,
     true,
     ParseMaxInputSize,
     {kMain, "SIZE",
      "the most copied of a pipe or device that is not streamed (WAVE, RF64, AIFF and AU are); 512M, 8G; "
      "default 4G"}},
    {"jobs",
     'j',
     true,
     ParseJobs,
     {kMain, "N", "parallel conversions with several inputs; default: the number of cores"}},
    {"overwrite",
     'y',
     false,
     SetFlag<&CConvertOptions::bOverwrite>,
     {kMain, nullptr,
      "replace an existing output (a link's target is replaced, the link kept); a file holding another format "
      "only when its extension is that of the format written"},
     {},
     EOptionUse::ConvertOnly},
    {"skip-existing",
     'n',
     false,
     SetFlag<&CConvertOptions::bSkipExisting>,
     {kMain, nullptr, "leave outputs that exist alone and report them as skipped"},
     {},
     EOptionUse::ConvertOnly},
    {"name",
     0,
     true,
     ParseNameTemplate,
     {kMain, "TEMPLATE",
      "output paths from tags, below DIR: {albumartist|artist}/{album} ({year})/{disc}-{track:02} {title}; "
      "fields are tag keys and stem, dir, ext, year, track, disc; | gives fallbacks, :0N pads numbers"}},
    {"rename-collisions",
     0,
     false,
     SetFlag<&CConvertOptions::bRenameCollisions>,
     {kMain, nullptr,
      "an input whose output name is taken gets \"NAME (2)\"; without it both inputs are named and the later fails"}},
    {"portable-names",
     0,
     false,
     SetFlag<&CConvertOptions::bPortableNames>,
     {kMain, nullptr,
      "names FAT, exFAT and NTFS take (\\ : * ? \" < > | and control characters become _, no trailing dots or "
      "spaces, no device names); on when DIR is on FAT or exFAT"}},
    {"shard",
     0,
     true,
     ParseShard,
     {kMain, "K/N",
      "take only the K-th of N parts of the inputs (by a stable hash of each path), so N machines or runs share one "
      "library"}},
    {"files-from",
     0,
     true,
     ParseFilesFrom,
     {kMain, "FILE", "take the inputs listed in FILE (- for standard input), one a line; for sync, paths below SRC"}},
    {"null",
     '0',
     false,
     SetFlag<&CConvertOptions::bFilesFromNul>,
     {kMain, nullptr, "the --files-from list is separated by NUL bytes (find -print0)"}},
    {"fsync",
     0,
     false,
     SetFlag<&CConvertOptions::bFsync>,
     {kMain, nullptr,
      "flush each output to the disk before it is moved into place, so that a power loss leaves the old file or "
      "the new one (slower)"}},
    {"dry-run",
     0,
     false,
     SetFlag<&CConvertOptions::bDryRun>,
     {kMain, nullptr, "print what would be converted (input -> output, format, rate, channels) and write nothing"}},
    {"quiet", 'q', false, SetFlag<&CConvertOptions::bQuiet>, {kMain, nullptr, "print nothing but errors"}},
    {"verbose",
     'V',
     false,
     SetFlag<&CConvertOptions::bVerbose>,
     {kMain, nullptr,
      "print the converter settings used for each file, the decoding libraries' messages about the input, and the "
      "metadata the output cannot hold"}},
    {"progress",
     0,
     false,
     SetFlag<&CConvertOptions::bProgress>,
     {kMain, nullptr, "show progress also when stderr is not a terminal"}},
    {"json",
     0,
     false,
     SetFlag<&CConvertOptions::bJson>,
     {kMain, nullptr, "one JSON object per file on stdout (also for info)"}},
    {"delete",
     0,
     false,
     SetDelete,
     {kSync, nullptr,
      "remove the outputs and copies an earlier sync made whose source is gone, and folders left empty by that; "
      "files sync did not make are never touched"},
     {},
     EOptionUse::SyncOnly},
    {"copy",
     0,
     true,
     ParseCopyGlobs,
     {kSync, "GLOBS",
      "copy the other files matching these patterns beside the outputs, and keep them in step: "
      "'*.jpg,*.png,*.pdf,*.cue,*.log'"},
     {},
     EOptionUse::SyncOnly},
    {"reencode",
     0,
     false,
     SetReencode,
     {kSync, nullptr,
      "convert a source already in the output format too; without it such a source is copied byte for byte when "
      "its rate, channels and width stay and no gain is asked"},
     {},
     EOptionUse::SyncOnly},
    {"lossy-source",
     0,
     true,
     ParseLossySource,
     {kSync, "convert|copy|skip",
      "a lossy source (MP3, Vorbis, Opus, AAC) that would be converted to a lossy format: convert it (default), "
      "copy it as it is, or skip it"},
     {},
     EOptionUse::SyncOnly},
    {"file-id", 0, true, ParseFileIdOption, {kEmbedders, "HEX40", "file identifier (the formats that store one only)"}},
    {"finish-mode",
     0,
     true,
     ParseFinishMode,
     {kEmbedders, "1|2", "flag of the encoder's last call (the formats that take one only)"}},
};

// Matches the whole name; abbreviations such as --form are not accepted. The pointer returned
// refers into the static table, and null means an unknown option.
const CConvertOptionRow *FindLong(std::string_view name)
{
    for (const CConvertOptionRow &row : kConvertOptions) {
        if (name == row.pszLong) {
            return &row;
        }
    }
    return nullptr;
}

const CConvertOptionRow *FindShort(char ch)
{
    for (const CConvertOptionRow &row : kConvertOptions) {
        // A short letter of 0 marks a row that has only a long name; the first test keeps such
        // rows out of the match. The letter '0' of --null is a real character and is found.
        if (row.chShort != 0 && row.chShort == ch) {
            return &row;
        }
    }
    return nullptr;
}

// Walks the arguments of `convert` or `sync`: options may stand before, between and after the files.
class CConvertArgumentParser {
public:
    // Only stores its arguments. The argument array is not copied and must stay valid until Parse
    // has returned; Parse also expects the command itself at index 1.
    CConvertArgumentParser(int argc, const char *const *argv, ECommand eCommand)
        : m_argc(argc), m_argv(argv), m_eCommand(eCommand)
    {}

    std::string Parse(CConvertOptions &options)
    {
        // File arguments are collected first and given their roles after the loop, since whether
        // they are inputs, an output or folders can depend on an -o that comes later.
        std::vector<std::string> files;
        bool bOptionsEnded = false;
        // Starts after the program name and the command. The index is a member because TakeValue
        // moves it past an option's value, which this loop must then not see as a file.
        for (m_i = 2; m_i < m_argc; ++m_i) {
            const std::string_view arg = m_argv[m_i];
            std::string error;
            // A lone "-" and an empty argument count as files, as does everything after "--". With
            // "-- -x.wav out.flac" both names are files although the first starts with a dash.
            if (bOptionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
                files.emplace_back(arg);
            } else if (arg == "--") {
                bOptionsEnded = true;
            } else if (arg[1] == '-') {
                error = ParseLongOption(arg.substr(2), options);
            } else {
                error = ParseShortOption(arg, options);
            }
            // Stops at the first error, so only one problem is reported per run and later
            // arguments are left unread.
            if (!error.empty()) {
                return error;
            }
        }
        // These checks wait until the walk is over because either option of a pair may come first
        // on the command line.
        if (options.normDb && options.loudnessLufs) {
            return "--norm and --loudness cannot be given together: --norm sets the peak, --loudness the loudness; "
                   "give one of them";
        }
        if (options.bLoudnessAlbum && !options.loudnessLufs) {
            return "--loudness-album needs --loudness LUFS";
        }
        if (options.channels && options.maxChannels) {
            return "give -c (exactly N channels) or --max-channels (at most N), not both";
        }
        std::string error = m_eCommand == ECommand::Sync ? AssignSyncFolders(std::move(files), options)
                                                         : AssignFiles(std::move(files), options);
        // The combinations come last because they read outputDir, which for sync is filled in only
        // when the folders are assigned. Checked earlier, sync --name would look as if it had no
        // output folder.
        return error.empty() ? CheckCombinations(options) : error;
    }

private:
    // An option of the other command only.
    std::string Refused(const CConvertOptionRow &def, const std::string &shown) const
    {
        // Checked before the option's parser runs, so an option of the wrong command is reported
        // as such even if its value is bad too.
        if (def.eUse == EOptionUse::SyncOnly && m_eCommand != ECommand::Sync) {
            return shown + " is an option of quarnel sync";
        }
        if (def.eUse == EOptionUse::ConvertOnly && m_eCommand == ECommand::Sync) {
            return shown + " is an option of quarnel convert: sync writes into DST, replaces only what it made and "
                           "leaves everything else alone";
        }
        return {};
    }

    // Handles the text after the two dashes. The value may be attached with an equals sign or, for
    // options that need one, be the next argument: --rate=48k and --rate 48k end in the same
    // parser.
    std::string ParseLongOption(std::string_view body, CConvertOptions &options)
    {
        const size_t equals = body.find('=');
        // Without an equals sign the position is npos, and substr then returns the whole text as
        // the name.
        const std::string_view name = body.substr(0, equals);
        const CConvertOptionRow *def = FindLong(name);
        if (def == nullptr) {
            return "unknown option --" + std::string(name);
        }
        if (std::string error = Refused(*def, "--" + std::string(name)); !error.empty()) {
            return error;
        }
        if (!def->bTakesValue) {
            // --norm is the one flag that may carry a value (--norm=DB).
            if (equals != std::string_view::npos && name != "norm") {
                return "--" + std::string(name) + " takes no value";
            }
            // Flags never take the next argument. For --norm this means that in "--norm -3" the -3
            // is read as an option of its own and refused; the level has to be written --norm=-3.
            return def->pfnParse(equals == std::string_view::npos ? std::string_view() : body.substr(equals + 1),
                                 options);
        }
        if (equals != std::string_view::npos) {
            // An attached value is passed on even when it is empty, so --output-dir= reaches
            // ParseOutputDir and is refused there.
            return def->pfnParse(body.substr(equals + 1), options);
        }
        return TakeValue(*def, "--" + std::string(name), options);
    }

    // Short flags may be combined (-qy); an option that takes a value takes the
    // rest of the argument (-j8, -qj8) or, when nothing is left, the next one.
    std::string ParseShortOption(std::string_view arg, CConvertOptions &options)
    {
        // In "-qj8" the q is run as a flag at index 1, then j at index 2 takes the rest, "8", and
        // ends the walk. In "-qj 8" nothing is left after j, so TakeValue fetches the next
        // argument.
        for (size_t i = 1; i < arg.size(); ++i) {
            const CConvertOptionRow *def = FindShort(arg[i]);
            if (def == nullptr) {
                // The whole argument is added to the message only when it holds more than one
                // letter, where the bad one would otherwise be hard to find.
                return "unknown option -" + std::string(1, arg[i]) + (arg.size() > 2 ? " in " + std::string(arg) : "");
            }
            if (std::string error = Refused(*def, "-" + std::string(1, arg[i])); !error.empty()) {
                return error;
            }
            if (def->bTakesValue) {
                return i + 1 < arg.size() ? def->pfnParse(arg.substr(i + 1), options)
                                          : TakeValue(*def, "-" + std::string(1, arg[i]), options);
            }
            if (std::string error = def->pfnParse({}, options); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    // Fetches the value from the following argument. It is taken as it stands even when it starts
    // with a dash, which is what makes "--gain -6" and "--files-from -" work.
    std::string TakeValue(const CConvertOptionRow &def, const std::string &shown, CConvertOptions &options)
    {
        if (m_i + 1 >= m_argc) {
            return shown + " needs a value";
        }
        // Moves the shared index, so that the loop in Parse goes on behind the value.
        ++m_i;
        return def.pfnParse(m_argv[m_i], options);
    }

    // Gives the files of convert their roles. With -o each file is an input, and there may be none
    // when a list is given; without -o there must be exactly one input and one output.
    static std::string AssignFiles(std::vector<std::string> files, CConvertOptions &options)
    {
        if (!options.outputDir.empty()) {
            if (files.empty() && options.filesFrom.empty()) {
                return "convert -o DIR needs at least one INPUT (or --files-from FILE)";
            }
            options.inputs = std::move(files);
            return {};
        }
        if (files.size() != 2) {
            return files.size() < 2 ? "convert needs an INPUT and an OUTPUT (or -o DIR INPUT...)"
                                    : "convert takes one INPUT and one OUTPUT; use -o DIR for several inputs";
        }
        options.inputs = {files[0]};
        options.output = files[1];
        return {};
    }

    // Sync takes exactly two folders. The second goes into outputDir, the member -o fills for
    // convert, so later checks can treat both commands alike.
    static std::string AssignSyncFolders(std::vector<std::string> files, CConvertOptions &options)
    {
        if (files.size() != 2) {
            return files.size() < 2 ? "sync needs a source folder and an output folder: quarnel sync [options] SRC DST"
                                    : "sync takes one SRC and one DST folder; give the options before or after them";
        }
        // "-" passes through the argument walk as a file name, so it has to be refused here.
        if (files[0] == "-" || files[1] == "-") {
            return "sync mirrors a folder into a folder: SRC and DST cannot be standard input or output (-)";
        }
        options.inputs = {files[0]};
        options.outputDir = files[1];
        return {};
    }

    // Options that only mean something together with others.
    std::string CheckCombinations(const CConvertOptions &options) const
    {
        const bool bFolderOutput = !options.outputDir.empty();
        // Pairs "was it given" with the option's name, so that one loop gives the same error for
        // each. A shard count of 1 is the whole set and does not count as given.
        const std::pair<bool, const char *> kNeedFolder[] = {
            {!options.nameTemplate.empty(), "--name"},    {options.bRenameCollisions, "--rename-collisions"},
            {options.bPortableNames, "--portable-names"}, {options.nShardCount > 1, "--shard"},
            {!options.filesFrom.empty(), "--files-from"},
        };
        for (const auto &[bGiven, pszOption] : kNeedFolder) {
            if (bGiven && !bFolderOutput) {
                return std::string(pszOption) + " names or chooses the outputs of -o DIR: quarnel convert " +
                       pszOption + " ... -o DIR INPUT... (or quarnel sync)";
            }
        }
        if (options.bFilesFromNul && options.filesFrom.empty()) {
            return "-0 says how the --files-from list is separated: give --files-from FILE too";
        }
        // A list names only part of the sources, while deletion compares against everything
        // recorded, so the two are kept apart.
        if (options.sync.bDeleteGone && !options.filesFrom.empty()) {
            return "--delete looks at the whole record, not at a --files-from list: run sync --delete without the list "
                   "(with --shard K/N, each part removes the files of its own part)";
        }
        return {};
    }

    int m_argc;
    // Borrowed from the caller, not owned.
    const char *const *m_argv;
    ECommand m_eCommand;
    // Index of the argument being read, shared by the loop in Parse and by TakeValue.
    int m_i = 0;
};

// Serves register and unregister. Without a MODULE modulePath is left untouched, so the caller can
// tell that none was named.
std::string ParseModuleCommand(int argc, const char *const *argv, CCommandLine &commandLine)
{
    if (argc > 3) {
        return std::string(argv[1]) + " takes at most one MODULE";
    }
    if (argc == 3) {
        commandLine.modulePath = argv[2];
    }
    return {};
}

// --help or -h among the arguments of a command (before a --).
bool AsksForHelp(int argc, const char *const *argv)
{
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Behind "--" a "-h" is a file name, so the search ends there. Only the whole arguments
        // "--help" and "-h" count; an h combined with other letters is not found.
        if (arg == "--") {
            return false;
        }
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

// The info command has its own small parser because it has just three flags, none with a value or
// a short form. Any number of files may be mixed with them.
std::string ParseInfoCommand(int argc, const char *const *argv, CInfoOptions &options)
{
    bool bOptionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The length test lets a lone "-" through as a file instead of an unknown option.
        if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            bOptionsEnded = true;
        } else if (arg == "--json") {
            options.bJson = true;
        } else if (arg == "--loudness") {
            options.bLoudness = true;
        } else if (arg == "--album") {
            options.bAlbum = true;
        } else {
            return "unknown option " + std::string(arg) + " for info";
        }
    }
    // Tested after the loop, so --album may stand before --loudness.
    if (options.bAlbum && !options.bLoudness) {
        return "info --album goes with --loudness: info --loudness --album FILE...";
    }
    return options.files.empty() ? "info needs at least one FILE" : std::string();
}

} // namespace

// A key is accepted when FieldNameOfKey finds a field name for it; an empty name means refusal.
// ParseTag relies on this to reject a key before anything is converted.
bool IsKnownTagKey(const std::string &key) { return !FieldNameOfKey(key).empty(); }

// Hands out the very rows the parser uses, so help made from them cannot list other options. The
// view stays valid for the whole run because the table is static.
std::span<const CConvertOptionRow> ConvertOptionTable() { return kConvertOptions; }

// The entry point. The command is set even when its arguments are refused, so success has to be
// judged by the empty error alone, not by the command.
CParseResult ParseCommandLine(int argc, const char *const *argv)
{
    CParseResult result;
    if (argc < 2) {
        result.error = "no command given";
        return result;
    }
    const std::string_view command = argv[1];
    // A reference into result: what the branches below store is part of the value returned.
    CCommandLine &commandLine = result.commandLine;
    if (command == "--help" || command == "-h" || command == "help") {
        commandLine.command = ECommand::Help;
        if (argc > 2) {
            commandLine.helpTopic = argv[2];
            // Only convert and sync have a help topic of their own; for any other word the topic
            // stays set but an error goes with it.
            const bool bKnown = commandLine.helpTopic == "convert" || commandLine.helpTopic == "sync";
            result.error = bKnown ? std::string() : "no help on '" + commandLine.helpTopic + "'";
        }
    } else if ((command == "convert" || command == "sync") && AsksForHelp(argc, argv)) {
        commandLine.command = ECommand::Help;
        commandLine.helpTopic = command;
    } else if (command == "--version" || command == "-V") {
        commandLine.command = ECommand::Version;
    } else if (command == "convert" || command == "sync") {
        commandLine.command = command == "convert" ? ECommand::Convert : ECommand::Sync;
        result.error = CConvertArgumentParser(argc, argv, commandLine.command).Parse(commandLine.convert);
    } else if (command == "info") {
        commandLine.command = ECommand::Info;
        result.error = ParseInfoCommand(argc, argv, commandLine.info);
    } else if (command == "formats") {
        commandLine.command = ECommand::Formats;
        // True only for exactly "formats --json". With anything further it stays false, and the
        // test below reports the error.
        commandLine.bFormatsJson = argc == 3 && std::string_view(argv[2]) == "--json";
        if (argc > 2 && !commandLine.bFormatsJson) {
            result.error = "formats takes no arguments but --json";
        }
    } else if (command == "register" || command == "unregister") {
        commandLine.command = command == "register" ? ECommand::Register : ECommand::Unregister;
        result.error = ParseModuleCommand(argc, argv, commandLine);
    } else {
        result.error = "unknown command '" + std::string(command) + "'";
    }
    return result;
}
