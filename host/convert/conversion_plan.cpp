#include "host/convert/conversion_plan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/convert/input_walk.h"
#include "host/convert/output_names.h"
#include "host/convert/output_target.h"
#include "host/library/file_list.h"
#include "host/library/input_shard.h"
#include "host/library/portable_name.h"
#include "host/options/format_options.h"
#include "host/options/output_formats.h"

namespace {

namespace fs = std::filesystem;

// With -o DIR each output keeps its input's path below its root (or takes the
// one --name makes); without -f the format follows the input's extension, as
// it follows OUTPUT's extension for a single file.
CPlannedConversion PlanFound(const CConvertOptions &options, const COutputNamer &namer, const CFoundFile &file)
{
    CPlannedConversion conversion;
    conversion.input = file.input;
    conversion.skipReason = file.skipReason;
    const COutputFormat *format =
        options.formatValue ? FindFormatByValue(*options.formatValue) : FindFormatByExtension(file.input);
    if (format == nullptr) {
        conversion.error =
            file.input + ": cannot tell the output format from its name: give -f (" + KnownFormatNamesText() + ")";
        conversion.output = (fs::path(options.outputDir) / file.relative).string();
        return conversion;
    }
    const std::string relative =
        file.skipReason.empty() ? namer.OutputOf(file.input, file.relative, format->Extension()) : file.relative;
    conversion.output = (fs::path(options.outputDir) / relative).string();
    conversion.dwFormatValue = format->dwValue;
    return conversion;
}

// The inputs named and those --files-from lists.
std::string NamedInputs(const CConvertOptions &options, std::vector<std::string> &inputs)
{
    inputs = options.inputs;
    if (!options.filesFrom.empty()) {
        std::vector<std::string> listed;
        std::string error;
        if (!ReadFileList(options.filesFrom, options.bFilesFromNul, listed, error)) {
            return error;
        }
        inputs.insert(inputs.end(), listed.begin(), listed.end());
    }
    return inputs.empty() ? "there is nothing to convert: the --files-from list is empty" : std::string();
}

// The files of the inputs in this run's part (--shard), each named file and
// each file found in a folder. Several folders keep their own names below DIR
// (DIR/A/..., DIR/B/...), as cp -r does; one folder's files go straight into DIR.
std::string CollectInputs(const CConvertOptions &options, std::vector<CFoundFile> &found)
{
    std::vector<std::string> inputs;
    if (std::string error = NamedInputs(options, inputs); !error.empty()) {
        return error;
    }
    std::error_code error;
    const auto nFolders = std::count_if(inputs.begin(), inputs.end(),
                                        [&](const std::string &input) { return fs::is_directory(input, error); });
    const std::optional<CFolderIdentity> outputFolder = CFolderIdentity::Of(options.outputDir);
    std::vector<CFoundFile> all;
    for (const std::string &input : inputs) {
        if (input == "-") {
            return "standard input (-) has no name to derive an output from: convert it as INPUT OUTPUT";
        }
        if (fs::is_directory(input, error)) {
            WalkFolder(input, nFolders > 1 ? FolderInputName(input) : std::string(), outputFolder, all);
        } else {
            // A named file follows the folder's rule: a shell pattern such as album/*
            // names the cover too, which is skipped, while a damaged .flac fails.
            all.push_back({input, fs::path(input).filename().string(), ""});
        }
    }
    const CInputShard shard{options.nShardIndex, options.nShardCount};
    for (CFoundFile &file : all) {
        if (shard.Contains(file.relative)) {
            if (file.skipReason.empty() && fs::exists(file.input, error)) {
                file.skipReason = SkipReasonOfFile(file.input);
            }
            found.push_back(std::move(file));
        }
    }
    return {};
}

// Inputs that would write the same output: with --rename-collisions the later
// one is numbered, otherwise the first that succeeds keeps it (COutputClaims).
void ClaimOutputs(const CConvertOptions &options, bool bCaseless, CConversionPlan &plan)
{
    COutputNameClaims claims(bCaseless);
    for (size_t i = 0; i < plan.conversions.size(); ++i) {
        CPlannedConversion &conversion = plan.conversions[i];
        if (!conversion.skipReason.empty() || !conversion.error.empty()) {
            continue;
        }
        if (options.bRenameCollisions) {
            conversion.output = claims.ClaimNumbered(conversion.output, i);
        } else {
            conversion.sameOutputBefore = claims.Claim(conversion.output, i);
        }
    }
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
    const bool bOnFat = IsOnFatFileSystem(options.outputDir);
    const COutputNamer namer(options, options.bPortableNames || bOnFat);
    for (const CFoundFile &file : found) {
        plan.conversions.push_back(PlanFound(options, namer, file));
    }
    ClaimOutputs(options, namer.Portable() || bOnFat, plan);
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
    if (options.output == "-" && options.bJson) {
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
        return "cannot tell the output format from the name '" + options.output + "': use " + KnownExtensionsText() +
               ", or give -f";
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
