// Runs the planned conversions, several at a time on their own threads (each
// with its own converter and graph), prints the --json lines and the summary.
#pragma once

#include "host/options/convert_options.h"
#include "host/com/converter_factory.h"
#include "host/convert/conversion_plan.h"

#include "host/convert/conversion_result.h"
#include "host/report/status_console.h"

// What runs one planned conversion on a worker thread in place of a
// CConversionJob (sync, which copies some files and records each one).
class IConversionWork {
public:
    virtual ~IConversionWork() = default;
    // Runs conversion nConversion of the plan, reporting it to the console as
    // CConversionJob does; outputHolder as for CConversionJob.
    virtual CConversionResult Run(size_t nConversion, const std::string &outputHolder, CStatusConsole &console) = 0;
};

// Returns the exit code: 0 when every conversion succeeded, 1 otherwise.
int RunConversions(const CConversionPlan &plan, const CConvertOptions &options, const CConverterFactory &factory,
                   IConversionWork *pWork = nullptr);
