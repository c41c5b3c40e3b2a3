// Parses the command line into a command and its options.
#pragma once

#include <string>

#include "host/cli/convert_options.h"

enum class ECommand { Help, Version, Convert, Formats, Register, Unregister };

struct CCommandLine {
    ECommand command = ECommand::Help;
    CConvertOptions convert;
    std::string modulePath; // register/unregister: the module, or empty for the one quarnel finds
    std::string helpTopic;  // help: "convert" for the convert command's help, empty for the overview
    bool bFormatsJson = false;
};

struct CParseResult {
    CCommandLine commandLine;
    std::string error; // empty on success; otherwise a usage error for the user
};

CParseResult ParseCommandLine(int argc, const char *const *argv);

// The metadata keys --tag accepts.
bool IsKnownTagKey(const std::string &key);
