/*
 * Maps inputs to output paths and format values, either for one INPUT OUTPUT pair or for many
 * inputs going into one folder. MakeConversionPlan picks the planner by whether an output folder
 * is set; both planners append to the plan they are given and return an error text, empty on
 * success. The first input that cannot be planned ends the planning.
 */
#include "host/convert/conversion_plan.h"

#include <filesystem>
#include <map>

#include "host/convert/output_format.h"

namespace {

// Only the last extension is replaced and the input's own folder is dropped: "music/a.b.wav" into
// "out" as flac gives "out/a.b.flac".
std::string OutputInFolder(const std::string &folder, const std::string &input, const char *pszExtension)
{
    std::filesystem::path name = std::filesystem::path(input).filename();
    name.replace_extension(pszExtension);
    return (std::filesystem::path(folder) / name).string();
}

// With -o DIR each output keeps its input's name; without -f the format follows
// that name's extension, as it follows OUTPUT's extension for a single file.
const COutputFormat *FolderFormat(const CConvertOptions &options, const std::string &input)
{
    return options.formatValue ? FindFormatByValue(*options.formatValue) : FindFormatByExtension(input);
}

std::string PlanFolder(const CConvertOptions &options, CConversionPlan &plan)
{
    // Keyed by normalised output path. With "a/x.wav" and "b/x.wav" both going to "out/x.flac",
    // the second gets duplicateOf "a/x.wav". The match is on text alone, so links are not
    // resolved.
    std::map<std::string, std::string> firstInputOf;
    for (const std::string &input : options.inputs) {
        if (input == "-") {
            return "standard input (-) has no name to derive an output from: convert it as INPUT OUTPUT";
        }
        const COutputFormat *format = FolderFormat(options, input);
        // Tested before the general case below, whose advice to give -f would be no use here.
        if (format == nullptr && options.formatValue) {
            return "with -o DIR the output names need a format quarnel has an extension for (" + KnownExtensionsText() +
                   "); "
                   "convert to other format values one INPUT OUTPUT pair at a time";
        }
        if (format == nullptr) {
            return "cannot tell the output format for '" + input + "' from its name: give -f (" + KnownExtensionsText() +
                   ")";
        }
        CPlannedConversion conversion{input, OutputInFolder(options.outputDir, input, format->pszExtension),
                                      format->dwValue, {}};
        const auto [it, bInserted] = firstInputOf.emplace(
            std::filesystem::path(conversion.output).lexically_normal().string(), input);
        if (!bInserted) {
            conversion.duplicateOf = it->second;
        }
        plan.conversions.push_back(std::move(conversion));
    }
    return {};
}

std::string PlanSingle(const CConvertOptions &options, CConversionPlan &plan)
{
    // Needs at least one input. A value from -f wins over OUTPUT's extension and is not looked up,
    // so formats without a known extension work here, unlike with a folder.
    DWORD dwFormatValue = 0;
    if (options.formatValue) {
        dwFormatValue = *options.formatValue;
    } else if (const COutputFormat *format = FindFormatByExtension(options.output)) {
        dwFormatValue = format->dwValue;
    } else {
        return "cannot tell the output format from the name '" + options.output +
               "': use " + KnownExtensionsText() + ", or give -f";
    }
    plan.conversions.push_back({options.inputs.front(), options.output, dwFormatValue, {}});
    return {};
}

} // namespace

CConversionPlan MakeConversionPlan(const CConvertOptions &options)
{
    CConversionPlan plan;
    plan.usageError = options.outputDir.empty() ? PlanSingle(options, plan) : PlanFolder(options, plan);
    if (!plan.usageError.empty()) {
        // Drops the conversions planned before the failing input, so a plan with a usage error is
        // always empty.
        plan.conversions.clear();
    }
    return plan;
}
