// Parses the command line into a command and its options.
#pragma once

#include <string>
#include <vector>

#include "host/options/convert_options.h"

enum class ECommand { Help, Version, Convert, Info, Formats, Register, Unregister };

// What `quarnel info` was asked to show.
struct CInfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

struct CCommandLine {
    ECommand command = ECommand::Help;
    CConvertOptions convert;
    CInfoOptions info;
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
