// Turns the convert options into one planned conversion per input: which file
// it writes and in which output format.
#pragma once

#include <string>
#include <vector>

#include "host/cli/convert_options.h"

struct CPlannedConversion {
    std::string input;
    std::string output;
    DWORD dwFormatValue = 0;
    // Set when an earlier input of the same run writes the same output.
    std::string duplicateOf;
};

struct CConversionPlan {
    std::vector<CPlannedConversion> conversions;
    std::string usageError; // empty when the plan can run
};

CConversionPlan MakeConversionPlan(const CConvertOptions &options);
