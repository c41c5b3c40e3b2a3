// Runs the planned conversions, several at a time on their own threads (each
// with its own converter and graph), prints the --json lines and the summary.
#pragma once

#include "host/options/convert_options.h"
#include "host/com/converter_factory.h"
#include "host/convert/conversion_plan.h"

// Returns the exit code: 0 when every conversion succeeded, 1 otherwise.
int RunConversions(const CConversionPlan &plan, const CConvertOptions &options, const CConverterFactory &factory);
