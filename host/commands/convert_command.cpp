/*
 * Plans the conversions, resolves the converter and runs the plan, in that order, so a usage error
 * returns 2 before a module is looked for.
 */
#include <cstdio>

#include "host/com/converter_factory.h"
#include "host/commands/commands.h"
#include "host/convert/conversion_plan.h"
#include "host/convert/conversion_runner.h"
#include "host/io/utf8_text.h"

int RunConvertCommand(const CConvertOptions &options)
{
    const CConversionPlan plan = MakeConversionPlan(options);
    if (!plan.usageError.empty()) {
        std::fprintf(stderr, "quarnel: %s\n", EscapedText(plan.usageError).c_str());
        return 2;
    }
    // Under bQuiet an empty list takes the place of the warnings; errors are still printed.
    for (const std::string &warning : options.bQuiet ? std::vector<std::string>() : plan.warnings) {
        std::fprintf(stderr, "quarnel: warning: %s\n", warning.c_str());
    }
    CConverterFactory factory;
    if (!factory.Resolve()) {
        std::fprintf(stderr, "quarnel: %s\n", factory.Error().c_str());
        return 1;
    }
    return RunConversions(plan, options, factory);
}
