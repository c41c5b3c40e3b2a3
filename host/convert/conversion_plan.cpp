#include "host/convert/conversion_plan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "host/convert/audio_claim.h"
#include "host/options/format_options.h"
#include "host/options/output_formats.h"
#include "host/convert/output_target.h"
#include "host/input/input_file.h"
#include "host/input/open_audio.h"

namespace {

namespace fs = std::filesystem;

// One file to plan: the input, and its path below the folder it was found in
// (its name alone when it was named on the command line).
struct CFoundFile {
    std::string input;
    fs::path relative;
    std::string skipReason;
};

bool IsAudioFile(const std::string &path)
{
    CInputFile file;
    std::string ignored;
    return file.Open(path) && OpenAudioReader(file, &ignored) != nullptr;
}

// A file is skipped only when plainly not audio: no audio extension, no reader
// reads it and its content claims nothing of the kind; one that claims to be
// audio fails when converted.
std::string SkipReasonOfFile(const std::string &path)
{
    const bool bAudio = HasAudioExtension(path) || IsAudioFile(path) || ContentClaimsAudio(path);
    return bAudio ? std::string() : "not an audio file";
}

// The files below a folder, by content; folders behind links are not entered,
// so that no link can make the walk loop.
void WalkFolder(const std::string &folder, std::vector<CFoundFile> &found)
{
    std::vector<CFoundFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const fs::directory_entry &entry = *it;
        std::error_code statError;
        const fs::path relative = entry.path().lexically_relative(folder);
        const std::string path = entry.path().string();
        if (entry.is_symlink(statError) && fs::is_directory(entry.path(), statError)) {
            files.push_back({path, relative, "a link to a folder, not followed"});
        } else if (entry.is_symlink(statError) && statError) {
            files.push_back({path, relative, "a link that leads nowhere"});
        } else if (entry.is_regular_file(statError)) {
            files.push_back({path, relative, SkipReasonOfFile(path)});
        }
    }
    std::sort(files.begin(), files.end(), [](const CFoundFile &a, const CFoundFile &b) { return a.input < b.input; });
    found.insert(found.end(), files.begin(), files.end());
}

// With -o DIR each output keeps its input's name; without -f the format follows
// that name's extension, as it follows OUTPUT's extension for a single file.
CPlannedConversion PlanFound(const CConvertOptions &options, const CFoundFile &file)
{
    CPlannedConversion conversion;
    conversion.input = file.input;
    conversion.skipReason = file.skipReason;
    const COutputFormat *format =
        options.formatValue ? FindFormatByValue(*options.formatValue) : FindFormatByExtension(file.input);
    if (format == nullptr) {
        conversion.error = file.input + ": cannot tell the output format from its name: give -f (" +
                           KnownFormatNamesText() + ")";
        conversion.output = (fs::path(options.outputDir) / file.relative).string();
        return conversion;
    }
    fs::path output = fs::path(options.outputDir) / file.relative;
    output.replace_extension(format->Extension());
    conversion.output = output.string();
    conversion.dwFormatValue = format->dwValue;
    return conversion;
}

std::string CollectInputs(const CConvertOptions &options, std::vector<CFoundFile> &found)
{
    for (const std::string &input : options.inputs) {
        if (input == "-") {
            return "standard input (-) has no name to derive an output from: convert it as INPUT OUTPUT";
        }
        std::error_code error;
        if (fs::is_directory(input, error)) {
            WalkFolder(input, found);
        } else {
            // A named file follows the folder's rule: a shell pattern such as album/*
            // names the cover too, which is skipped, while a damaged .flac fails.
            found.push_back({input, fs::path(input).filename(), fs::exists(input, error) ? SkipReasonOfFile(input) : ""});
        }
    }
    return {};
}

std::string PlanFolder(const CConvertOptions &options, CConversionPlan &plan)
{
    if (std::string error = OutputFolderError(options.outputDir); !error.empty()) {
        return error;
    }
    if (std::string warning = OutputFolderWarning(options.outputDir); !warning.empty()) {
        plan.warnings.push_back(std::move(warning));
    }
    if (options.formatValue && FindFormatByValue(*options.formatValue) == nullptr) {
        return "with -o DIR the output names need a format quarnel has an extension for (" + KnownFormatNamesText() +
               "); convert to other format values one INPUT OUTPUT pair at a time";
    }
    std::vector<CFoundFile> found;
    if (std::string error = CollectInputs(options, found); !error.empty()) {
        return error;
    }
    std::map<std::string, size_t> lastWriterOf;
    for (const CFoundFile &file : found) {
        CPlannedConversion conversion = PlanFound(options, file);
        if (conversion.skipReason.empty() && conversion.error.empty()) {
            const std::string output = fs::path(conversion.output).lexically_normal().string();
            if (const auto it = lastWriterOf.find(output); it != lastWriterOf.end()) {
                conversion.sameOutputBefore = it->second;
            }
            lastWriterOf[output] = plan.conversions.size();
        }
        plan.conversions.push_back(std::move(conversion));
    }
    return {};
}

std::string PlanSingle(const CConvertOptions &options, CConversionPlan &plan)
{
    const std::string &input = options.inputs.front();
    std::error_code error;
    if (input != "-" && fs::is_directory(input, error)) {
        return "'" + input + "' is a folder: convert the files in it with -o DIR";
    }
    if (options.output == "-" && isatty(STDOUT_FILENO) != 0) {
        return "standard output is a terminal: redirect it to a file or a pipe, or name an OUTPUT file";
    }
    if (options.output == "-" && options.json) {
        return "--json writes to standard output, which the output file (-) already uses";
    }
    DWORD dwFormatValue = 0;
    if (options.formatValue) {
        dwFormatValue = *options.formatValue;
    } else if (const COutputFormat *format = FindFormatByExtension(options.output)) {
        dwFormatValue = format->dwValue;
    } else if (options.output == "-") {
        return "standard output (-) has no name to tell the format from: give -f (" + KnownFormatNamesText() + ")";
    } else {
        return "cannot tell the output format from the name '" + options.output + "': use " +
               KnownExtensionsText() + ", or give -f";
    }
    plan.conversions.push_back({input, options.output, dwFormatValue, {}, {}, {}});
    return OutputFileError(options.output, dwFormatValue);
}

// An option that the output format of some planned conversion does not use.
std::string RefuseUnusedOptions(const CConvertOptions &options, const CConversionPlan &plan)
{
    for (const CPlannedConversion &conversion : plan.conversions) {
        if (conversion.skipReason.empty() && conversion.error.empty()) {
            if (std::string error = FormatOptionsError(options, conversion.dwFormatValue); !error.empty()) {
                return error;
            }
        }
    }
    return {};
}

} // namespace

CConversionPlan MakeConversionPlan(const CConvertOptions &options)
{
    CConversionPlan plan;
    plan.usageError = options.outputDir.empty() ? PlanSingle(options, plan) : PlanFolder(options, plan);
    if (plan.usageError.empty()) {
        plan.usageError = RefuseUnusedOptions(options, plan);
    }
    if (!plan.usageError.empty()) {
        plan.conversions.clear();
    }
    return plan;
}
