#include "host/cli/command_line.h"

#include <array>
#include <functional>
#include <string_view>

#include "host/cli/number_parse.h"
#include "host/convert/format_options.h"
#include "host/convert/output_format.h"
#include "host/convert/supported_rates.h"
#include "host/tags/tag_property_ids.h"

namespace {

using OptionHandler = std::function<std::string(std::string_view value, CConvertOptions &options)>;

struct COptionDef {
    const char *pszLong;
    char chShort; // 0 when there is none
    bool bTakesValue;
    OptionHandler handler;
};

std::string Invalid(const char *option, std::string_view value, const char *expected)
{
    return std::string("invalid value '") + std::string(value) + "' for " + option + ": expected " + expected;
}

std::string ParseFormat(std::string_view value, CConvertOptions &options)
{
    options.formatValue = ParseFormatArgument(value);
    if (!options.formatValue) {
        return "unknown output format '" + std::string(value) + "': use " + KnownFormatNamesText() +
               " (quarnel formats lists those this installation writes)";
    }
    return {};
}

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

std::string ParseChannels(std::string_view value, CConvertOptions &options)
{
    options.channels = ParseUnsigned32(value);
    if (!options.channels || *options.channels == 0) {
        return Invalid("--channels", value, "a channel count of 1 or more");
    }
    return {};
}

std::string ParseBits(std::string_view value, CConvertOptions &options)
{
    if (value != "16" && value != "24") {
        return Invalid("--bits", value, "16 or 24");
    }
    options.bits = value == "16" ? 16 : 24;
    return {};
}

std::string ParseGain(std::string_view value, CConvertOptions &options)
{
    options.gainDb = ParseDecimal(value);
    return options.gainDb ? std::string() : Invalid("--gain", value, "a number of decibels such as -6 or 3.5");
}

// --norm alone puts the peak at -1 dBFS; --norm=DB at DB.
std::string ParseNorm(std::string_view value, CConvertOptions &options)
{
    options.normDb = value.empty() ? std::optional<double>(-1.0) : ParseDecimal(value);
    if (!options.normDb || *options.normDb > 0.0) {
        return Invalid("--norm", value, "a peak level of 0 dBFS or below such as -1 or -0.3");
    }
    return {};
}

std::string ParseMix(std::string_view value, CConvertOptions &options)
{
    if (value != "average" && value != "first") {
        return Invalid("--mix", value, "average or first");
    }
    options.mixFirst = value == "first";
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
    const bool bKilo = value.back() == 'k' || value.back() == 'K';
    if (!bKilo && *options.bitRate != 0 && *options.bitRate < kLowestBitRate) {
        const std::string text(value);
        return "--bitrate " + text + " would be " + text + " bits per second; did you mean " + text + "k?";
    }
    return {};
}

std::string ParseLevel(std::string_view value, CConvertOptions &options)
{
    options.level = ParseUnsigned32(value);
    return options.level && *options.level <= 7 ? std::string() : Invalid("--level", value, "a level from 0 to 7");
}

std::string ParseFileIdOption(std::string_view value, CConvertOptions &options)
{
    options.fileId = ParseFileId(value);
    return options.fileId ? std::string() : Invalid("--file-id", value, "40 hexadecimal digits");
}

std::string ParseFinishMode(std::string_view value, CConvertOptions &options)
{
    options.finishMode = ParseSigned32(value);
    const bool bValid = options.finishMode && (*options.finishMode == 1 || *options.finishMode == 2);
    return bValid ? std::string() : Invalid("--finish-mode", value, "1 or 2");
}

// The widest scale of the formats that take a quality; each format's own range
// is checked once the format is known.
std::string ParseQuality(std::string_view value, CConvertOptions &options)
{
    const std::optional<LONG> quality = ParseSigned32(value);
    if (!quality || *quality < kLowestQuality || *quality > kHighestQuality) {
        return Invalid("--quality", value, "a whole number from -1 to 10 (mp3: 0 best to 9; ogg: -1 to 10 best)");
    }
    options.quality = static_cast<int>(*quality);
    return {};
}

std::string ParseTag(std::string_view value, CConvertOptions &options)
{
    const size_t equals = value.find('=');
    if (equals == std::string_view::npos) {
        return "invalid --tag '" + std::string(value) + "': expected KEY=VALUE";
    }
    CTagArgument tag{std::string(value.substr(0, equals)), std::string(value.substr(equals + 1))};
    if (!IsKnownTagKey(tag.key)) {
        return "unknown tag key '" + tag.key + "': use " + TagKeyList();
    }
    options.tags.push_back(std::move(tag));
    return {};
}

std::string ParseMaxInputSize(std::string_view value, CConvertOptions &options)
{
    const std::optional<uint64_t> size = ParseByteSize(value);
    if (!size || *size == 0) {
        return Invalid("--max-input-size", value, "a size in bytes such as 1048576, 512M or 8G");
    }
    options.maxInputSize = *size;
    return {};
}

std::string ParseJobs(std::string_view value, CConvertOptions &options)
{
    const std::optional<DWORD> jobs = ParseUnsigned32(value);
    if (!jobs || *jobs == 0 || *jobs > 1024) {
        return Invalid("--jobs", value, "a number of parallel conversions from 1 to 1024");
    }
    options.jobs = *jobs;
    return {};
}

OptionHandler SetFlag(bool CConvertOptions::*member)
{
    return [member](std::string_view, CConvertOptions &options) {
        options.*member = true;
        return std::string();
    };
}

const std::array<COptionDef, 27> &ConvertOptionDefs()
{
    static const std::array<COptionDef, 27> defs = {{
        {"format", 'f', true, ParseFormat},
        {"rate", 'r', true, ParseRate},
        {"channels", 'c', true, ParseChannels},
        {"bits", 'b', true, ParseBits},
        {"gain", 0, true, ParseGain},
        {"norm", 0, false, ParseNorm},
        {"no-dither", 0, false, SetFlag(&CConvertOptions::noDither)},
        {"mix", 0, true, ParseMix},
        {"bitrate", 0, true, ParseBitRate},
        {"level", 0, true, ParseLevel},
        {"file-id", 0, true, ParseFileIdOption},
        {"finish-mode", 0, true, ParseFinishMode},
        {"quality", 0, true, ParseQuality},
        {"tag", 0, true, ParseTag},
        {"no-tags", 0, false, SetFlag(&CConvertOptions::noTags)},
        {"jobs", 'j', true, ParseJobs},
        {"output-dir", 'o', true,
         [](std::string_view value, CConvertOptions &options) {
             options.outputDir = std::string(value);
             return options.outputDir.empty() ? std::string("-o needs a folder") : std::string();
         }},
        {"quiet", 'q', false, SetFlag(&CConvertOptions::quiet)},
        {"progress", 0, false, SetFlag(&CConvertOptions::progress)},
        {"json", 0, false, SetFlag(&CConvertOptions::json)},
        {"overwrite", 'y', false, SetFlag(&CConvertOptions::overwrite)},
        {"skip-existing", 'n', false, SetFlag(&CConvertOptions::skipExisting)},
        {"dry-run", 0, false, SetFlag(&CConvertOptions::dryRun)},
        {"verbose", 'V', false, SetFlag(&CConvertOptions::verbose)},
        {"salvage", 0, false, SetFlag(&CConvertOptions::salvage)},
        {"max-input-size", 0, true, ParseMaxInputSize},
        {"fsync", 0, false, SetFlag(&CConvertOptions::fsync)},
    }};
    return defs;
}

const COptionDef *FindLong(std::string_view name)
{
    for (const COptionDef &def : ConvertOptionDefs()) {
        if (name == def.pszLong) {
            return &def;
        }
    }
    return nullptr;
}

const COptionDef *FindShort(char ch)
{
    for (const COptionDef &def : ConvertOptionDefs()) {
        if (def.chShort != 0 && def.chShort == ch) {
            return &def;
        }
    }
    return nullptr;
}

// Walks the arguments of `convert`: options may stand before, between and after the files.
class CConvertArgumentParser {
public:
    CConvertArgumentParser(int argc, const char *const *argv) : m_argc(argc), m_argv(argv) {}

    std::string Parse(CConvertOptions &options)
    {
        std::vector<std::string> files;
        bool bOptionsEnded = false;
        for (m_i = 2; m_i < m_argc; ++m_i) {
            const std::string_view arg = m_argv[m_i];
            std::string error;
            if (bOptionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
                files.emplace_back(arg);
            } else if (arg == "--") {
                bOptionsEnded = true;
            } else if (arg[1] == '-') {
                error = ParseLongOption(arg.substr(2), options);
            } else {
                error = ParseShortOption(arg, options);
            }
            if (!error.empty()) {
                return error;
            }
        }
        return AssignFiles(std::move(files), options);
    }

private:
    std::string ParseLongOption(std::string_view body, CConvertOptions &options)
    {
        const size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const COptionDef *def = FindLong(name);
        if (def == nullptr) {
            return "unknown option --" + std::string(name);
        }
        if (!def->bTakesValue) {
            // --norm is the one flag that may carry a value (--norm=DB).
            if (equals != std::string_view::npos && name != "norm") {
                return "--" + std::string(name) + " takes no value";
            }
            return def->handler(equals == std::string_view::npos ? std::string_view() : body.substr(equals + 1),
                                options);
        }
        if (equals != std::string_view::npos) {
            return def->handler(body.substr(equals + 1), options);
        }
        return TakeValue(*def, "--" + std::string(name), options);
    }

    // Short flags may be combined (-qy); an option that takes a value takes the
    // rest of the argument (-j8, -qj8) or, when nothing is left, the next one.
    std::string ParseShortOption(std::string_view arg, CConvertOptions &options)
    {
        for (size_t i = 1; i < arg.size(); ++i) {
            const COptionDef *def = FindShort(arg[i]);
            if (def == nullptr) {
                return "unknown option -" + std::string(1, arg[i]) + (arg.size() > 2 ? " in " + std::string(arg) : "");
            }
            if (def->bTakesValue) {
                return i + 1 < arg.size() ? def->handler(arg.substr(i + 1), options)
                                          : TakeValue(*def, "-" + std::string(1, arg[i]), options);
            }
            if (std::string error = def->handler({}, options); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    std::string TakeValue(const COptionDef &def, const std::string &shown, CConvertOptions &options)
    {
        if (m_i + 1 >= m_argc) {
            return shown + " needs a value";
        }
        ++m_i;
        return def.handler(m_argv[m_i], options);
    }

    static std::string AssignFiles(std::vector<std::string> files, CConvertOptions &options)
    {
        if (!options.outputDir.empty()) {
            if (files.empty()) {
                return "convert -o DIR needs at least one INPUT";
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

    int m_argc;
    const char *const *m_argv;
    int m_i = 0;
};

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
        if (arg == "--") {
            return false;
        }
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

std::string ParseInfoCommand(int argc, const char *const *argv, CInfoOptions &options)
{
    bool bOptionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            bOptionsEnded = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--loudness") {
            options.loudness = true;
        } else if (arg == "--album") {
            options.album = true;
        } else {
            return "unknown option " + std::string(arg) + " for info";
        }
    }
    if (options.album && !options.loudness) {
        return "info --album goes with --loudness: info --loudness --album FILE...";
    }
    return options.files.empty() ? "info needs at least one FILE" : std::string();
}

} // namespace

bool IsKnownTagKey(const std::string &key) { return TagPropertyId(key).has_value(); }

CParseResult ParseCommandLine(int argc, const char *const *argv)
{
    CParseResult result;
    if (argc < 2) {
        result.error = "no command given";
        return result;
    }
    const std::string_view command = argv[1];
    CCommandLine &commandLine = result.commandLine;
    if (command == "--help" || command == "-h" || command == "help") {
        commandLine.command = ECommand::Help;
        if (argc > 2) {
            commandLine.helpTopic = argv[2];
            result.error = commandLine.helpTopic == "convert" ? std::string()
                                                               : "no help on '" + commandLine.helpTopic + "'";
        }
    } else if (command == "convert" && AsksForHelp(argc, argv)) {
        commandLine.command = ECommand::Help;
        commandLine.helpTopic = "convert";
    } else if (command == "--version" || command == "-V") {
        commandLine.command = ECommand::Version;
    } else if (command == "convert") {
        commandLine.command = ECommand::Convert;
        result.error = CConvertArgumentParser(argc, argv).Parse(commandLine.convert);
    } else if (command == "info") {
        commandLine.command = ECommand::Info;
        result.error = ParseInfoCommand(argc, argv, commandLine.info);
    } else if (command == "formats") {
        commandLine.command = ECommand::Formats;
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
