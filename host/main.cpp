#include <cstdio>

#include "host/cli/command_line.h"

int main(int argc, char **argv)
{
    const CParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quarnel: %s\n", parsed.error.c_str());
        return 2;
    }
    return 0;
}
