// Turns the convert options into one planned conversion per input file: which
// file it writes and in which output format. Folders given as inputs are
// walked; files found there that are plainly not audio are planned as skipped,
// and an input whose output cannot be planned carries its error, so that
// neither stops the others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/options/convert_options.h"

struct CPlannedConversion {
    std::string input;
    std::string output;
    DWORD dwFormatValue = 0;
    // The nearest earlier conversion of the run that writes the same output:
    // the first of them to succeed keeps it (COutputClaims).
    std::optional<size_t> sameOutputBefore;
    std::string error;      // why this input cannot be converted, naming the file; empty when it can
    std::string skipReason; // why this file is left alone (not audio, a link to a folder); empty otherwise
};

struct CConversionPlan {
    std::vector<CPlannedConversion> conversions;
    std::string usageError;            // empty when the plan can run
    std::vector<std::string> warnings; // for the user before anything runs
};

CConversionPlan MakeConversionPlan(const CConvertOptions &options);
