// The channel and compression options: values beyond what any format takes, a
// compression level for a format without one, and -c with --max-channels are
// usage errors that name the limit, before anything runs.
#include <gtest/gtest.h>

#include "host/cli/command_line.h"
#include "host/convert/conversion_plan.h"

namespace {

std::string UsageError(std::vector<std::string> args)
{
    std::vector<const char *> argv = {"quarnel", "convert"};
    args.insert(args.end(), {"in.wav", "out.bin"});
    for (const std::string &arg : args) {
        argv.push_back(arg.c_str());
    }
    const CParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    return parsed.error.empty() ? MakeConversionPlan(parsed.commandLine.convert).usageError : parsed.error;
}

TEST(EncoderOptions, ValuesBeyondTheLimitsAreUsageErrorsNamingThem)
{
    struct CCase {
        std::vector<std::string> args;
        const char *pszExpected; // the whole usage error; empty: accepted
    };
    const CCase cases[] = {
        {{"-c", "9"}, "invalid value '9' for --channels: expected a channel count from 1 to 8"},
        {{"-c", "0"}, "invalid value '0' for --channels: expected a channel count from 1 to 8"},
        {{"--max-channels", "9"}, "invalid value '9' for --max-channels: expected a channel count from 1 to 8"},
        {{"--compression", "9"},
         "invalid value '9' for --compression: expected a compression level from 0 to 8 (flac: 0 (fastest) to 8 "
         "(smallest), default 5)"},
        {{"-f", "wav", "--compression", "5"}, "--compression is not used by wav (0x10020001) output; it is for flac"},
        {{"-c", "2", "--max-channels", "2"}, "give -c (exactly N channels) or --max-channels (at most N), not both"},
        {{"-f", "flac", "--compression", "0"}, ""},
        {{"-f", "flac", "--compression", "8", "--max-channels", "8"}, ""},
        {{"-f", "mp3", "-c", "8"}, ""}, // a count the format refuses fails that file, naming it
    };
    for (const CCase &c : cases) {
        EXPECT_EQ(UsageError(c.args), c.pszExpected) << c.args[0] << " " << c.args[1];
    }
}

} // namespace
