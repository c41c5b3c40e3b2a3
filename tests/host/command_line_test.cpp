/*
 * Checks how an argument list turns into a command with its options, or into a message saying why
 * it cannot. Every test goes through Parse, which puts the program name in front and returns the
 * parser's result: an error text and the parsed command line. An empty error means success, so the
 * tests of accepted input mostly assert that first and then read the fields. The error tests look
 * for a part of the message only. No test creates a file; names such as a.wav are plain strings
 * here.
 */
#include "host/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the arguments without the program name. They are passed by value because the list is
// changed here and has to outlive the call: the pointers in argv point into these strings and end
// with them.
CParseResult Parse(std::vector<std::string> args)
{
    // Must come before the pointers are collected, since inserting can move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), "quarnel");
    std::vector<const char *> argv;
    for (const std::string &arg : args) {
        argv.push_back(arg.c_str());
    }
    // No null pointer ends argv here, so the count is the parser's only limit.
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Mixes the spellings a value can have: a separate argument (-f flac), one joined by an equals
// sign (--rate=44100) and one stuck to a short option (-b24). The -6.5 after --gain must be read
// as its value, although it starts with a dash.
TEST(CommandLine, ConvertTakesOptionsBeforeBetweenAndAfterFiles)
{
    const CParseResult parsed = Parse({"convert",
                                       "-f",
                                       "flac",
                                       "in.wav",
                                       "--rate=44100",
                                       "out.x",
                                       "-c",
                                       "1",
                                       "-b24",
                                       "--gain",
                                       "-6.5",
                                       "--bitrate",
                                       "128000",
                                       "--level",
                                       "3",
                                       "--file-id",
                                       "00AB0F0000000000000000000000000000000001",
                                       "--finish-mode",
                                       "1",
                                       "--tag",
                                       "title=A = B",
                                       "--tag",
                                       "track=3",
                                       "--no-tags",
                                       "-j",
                                       "3",
                                       "-q",
                                       "--progress",
                                       "--json",
                                       "-y",
                                       "--id3v2-version",
                                       "3"});
    ASSERT_EQ(parsed.error, "");
    const CConvertOptions &o = parsed.commandLine.convert;
    EXPECT_EQ(parsed.commandLine.command, ECommand::Convert);
    // Of the arguments that belong to no option, the last is the output and the one before it the
    // input, however many options stand between them.
    EXPECT_EQ(o.inputs, std::vector<std::string>{"in.wav"});
    EXPECT_EQ(o.output, "out.x");
    EXPECT_EQ(o.formatValue, 0x30010001u);
    EXPECT_EQ(o.sampleRate, 44100u);
    EXPECT_EQ(o.channels, 1u);
    EXPECT_EQ(o.bits, 24);
    EXPECT_EQ(o.gainDb, -6.5);
    EXPECT_EQ(o.bitRate, 128000u);
    EXPECT_EQ(o.level, 3u);
    // An assertion that stops the test, because the next lines dereference the optional.
    ASSERT_TRUE(o.fileId.has_value());
    // Two digits make one byte, in the order written: 00 AB 0F puts 0xAB at index 1, and the 40
    // digits fill 20 bytes, so the final 01 is at index 19.
    EXPECT_EQ((*o.fileId)[1], 0xAB);
    EXPECT_EQ((*o.fileId)[19], 0x01);
    EXPECT_EQ(o.finishMode, 1);
    ASSERT_EQ(o.tags.size(), 2u);
    EXPECT_EQ(o.tags[0].key, "title");
    // Only the first equals sign separates key from value; a later one belongs to the value.
    EXPECT_EQ(o.tags[0].value, "A = B");
    // The tags given with --tag are still in the result beside --no-tags: the parser records both
    // and reports no conflict.
    EXPECT_TRUE(o.bNoTags && o.bQuiet && o.bProgress && o.bJson && o.bOverwrite);
    EXPECT_EQ(o.jobs, 3u);
    EXPECT_EQ(o.id3v2Version, 3);
}

// With -o there is no output argument, so even the last name is an input. A lone dash is kept as a
// name, while the double dash is dropped and turns what follows it, here -odd.wav, into a name
// too.
TEST(CommandLine, OutputFolderTakesSeveralInputsAndDashIsAFile)
{
    const CParseResult parsed = Parse({"convert", "-o", "out", "a.wav", "-", "--", "-odd.wav"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.commandLine.convert.outputDir, "out");
    EXPECT_EQ(parsed.commandLine.convert.inputs, (std::vector<std::string>{"a.wav", "-", "-odd.wav"}));
    EXPECT_EQ(parsed.commandLine.convert.output, "");
}

TEST(CommandLine, FormatValuesAndNames)
{
    struct Case {
        const char *arg;
        DWORD value;
    };
    // Names are matched without regard to case, and a number may be hexadecimal or decimal:
    // 805371905 is 0x30010001, the value of flac. The last case is the largest value 32 bits hold;
    // 0x1FFFFFFFF in the error table lies beyond it and is refused.
    for (const Case &c : {Case{"wav", 0x10020001u}, Case{"FLAC", 0x30010001u}, Case{"0x10020001", 0x10020001u},
                          Case{"805371905", 0x30010001u}, Case{"0xffffffff", 0xFFFFFFFFu}}) {
        const CParseResult parsed = Parse({"convert", "-f", c.arg, "a", "b"});
        ASSERT_EQ(parsed.error, "") << c.arg;
        EXPECT_EQ(parsed.commandLine.convert.formatValue, c.value) << c.arg;
    }
}

// The module is optional: without one, modulePath is empty, as it is for the commands that take
// none.
TEST(CommandLine, OtherCommands)
{
    struct Case {
        std::vector<std::string> args;
        ECommand command;
        const char *module;
    };
    const std::vector<Case> cases = {
        {{"--help"}, ECommand::Help, ""},
        {{"--version"}, ECommand::Version, ""},
        {{"formats"}, ECommand::Formats, ""},
        {{"register"}, ECommand::Register, ""},
        {{"unregister", "/x/m.so"}, ECommand::Unregister, "/x/m.so"},
    };
    for (const Case &c : cases) {
        const CParseResult parsed = Parse(c.args);
        ASSERT_EQ(parsed.error, "") << c.args[0];
        EXPECT_EQ(parsed.commandLine.command, c.command) << c.args[0];
        EXPECT_EQ(parsed.commandLine.modulePath, c.module) << c.args[0];
    }
}

TEST(CommandLine, RatesInKilohertzAndTheProcessingOptions)
{
    struct Case {
        const char *rate;
        DWORD dwHz;
    };
    // A k of either case multiplies by 1000, and a fraction is allowed before it: 44.1k is 44100
    // and 176.4k is 176400.
    for (const Case &c : {Case{"44100", 44100}, Case{"44.1k", 44100}, Case{"48k", 48000}, Case{"88.2K", 88200},
                          Case{"8k", 8000}, Case{"176.4k", 176400}}) {
        const CParseResult parsed = Parse({"convert", "-r", c.rate, "a", "b"});
        ASSERT_EQ(parsed.error, "") << c.rate;
        EXPECT_EQ(parsed.commandLine.convert.sampleRate, c.dwHz) << c.rate;
    }
    const CParseResult defaults = Parse({"convert", "a", "b"});
    // Tests whether the optional holds a value, not whether that value is zero.
    EXPECT_FALSE(defaults.commandLine.convert.normDb);
    EXPECT_FALSE(defaults.commandLine.convert.bNoDither);
    EXPECT_FALSE(defaults.commandLine.convert.bMixFirst);
    // A bare --norm must not take the next argument: "a" has to remain the input, or the command
    // would be one file short. A level can be given after an equals sign, as in the last check.
    const CParseResult norm = Parse({"convert", "--norm", "a", "b", "--no-dither", "--mix", "first"});
    ASSERT_EQ(norm.error, "");
    // An empty optional is unequal to any number, so this also shows that a value is present.
    EXPECT_EQ(norm.commandLine.convert.normDb, -1.0);
    EXPECT_TRUE(norm.commandLine.convert.bNoDither);
    EXPECT_TRUE(norm.commandLine.convert.bMixFirst);
    EXPECT_EQ(Parse({"convert", "--norm=-0.5", "a", "b"}).commandLine.convert.normDb, -0.5);
}

TEST(CommandLine, InputOptions)
{
    const CConvertOptions defaults = Parse({"convert", "a", "b"}).commandLine.convert;
    EXPECT_FALSE(defaults.bSalvage);
    // 4 GiB, or 4294967296 bytes, is one more than 32 bits can hold, hence the cast before the
    // shift.
    EXPECT_EQ(defaults.maxInputSize, uint64_t{4} << 30);
    struct Case {
        const char *size;
        uint64_t nBytes;
    };
    // The suffixes are powers of 1024, so 3K is 3072; without a suffix the number is in bytes.
    for (const Case &c : {Case{"1048576", 1048576}, Case{"512M", uint64_t{512} << 20}, Case{"8G", uint64_t{8} << 30},
                          Case{"3K", 3072}, Case{"1T", uint64_t{1} << 40}}) {
        const CParseResult parsed = Parse({"convert", "--salvage", "--max-input-size", c.size, "a", "b"});
        ASSERT_EQ(parsed.error, "") << c.size;
        EXPECT_TRUE(parsed.commandLine.convert.bSalvage);
        EXPECT_EQ(parsed.commandLine.convert.maxInputSize, c.nBytes) << c.size;
    }
    // In turn: zero, an unknown suffix, a negative number, a suffix without digits, a fraction,
    // and an overflow, as 99999999999 times 2 to the power of 40 is far above the 64-bit limit.
    for (const char *bad : {"0", "12X", "-1", "M", "1.5G", "99999999999T"}) {
        EXPECT_NE(Parse({"convert", "--max-input-size", bad, "a", "b"}).error.find("--max-input-size"),
                  std::string::npos)
            << bad;
    }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char *expected; // a part of the message
    };
    // Some rows differ from accepted input only slightly. 44.2k is well formed but gives 44200,
    // which is not in the list of rates. The -44100 after -r is taken as its value, so the
    // complaint is about the rate and not about an unknown option. A value option at the very end,
    // as in "a b -r", has nothing left to take, and a switch such as --json refuses a value.
    const std::vector<Case> cases = {
        {{}, "no command"},
        {{"transcode"}, "unknown command 'transcode'"},
        {{"convert", "a.wav"}, "needs an INPUT and an OUTPUT"},
        {{"convert", "a", "b", "c"}, "use -o DIR"},
        {{"convert", "-o", "dir"}, "at least one INPUT"},
        {{"convert", "-f", "mp5", "a", "b"}, "unknown output format 'mp5'"},
        {{"convert", "-f", "0x1FFFFFFFF", "a", "b"}, "unknown output format"},
        {{"convert", "-r", "44000", "a", "b"},
         "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, "
         "88200, 96000, 176400 and 192000 Hz"},
        {{"convert", "-r", "-44100", "a", "b"}, "unsupported output rate"},
        {{"convert", "-c", "0", "a", "b"}, "--channels"},
        {{"convert", "-b", "8", "a", "b"}, "16 or 24"},
        {{"convert", "--gain", "loud", "a", "b"}, "--gain"},
        {{"convert", "--file-id", "00AB", "a", "b"}, "40 hexadecimal digits"},
        {{"convert", "--file-id", "G0000000000000000000000000000000000000000", "a", "b"}, "40 hexadecimal"},
        {{"convert", "--tag", "title", "a", "b"}, "KEY=VALUE"},
        {{"convert", "--tag", "=x", "a", "b"}, "invalid tag key '': a key is printable ASCII without '='"},
        {{"convert", "--tag", "ti~tle=x", "a", "b"}, "invalid tag key 'ti~tle'"},
        {{"convert", "--id3v2-version", "2", "a", "b"}, "invalid value '2' for --id3v2-version: expected 3 or 4"},
        {{"convert", "--quality", "11", "a", "b"}, "invalid value '11' for --quality: expected a whole number from -1"},
        {{"info"}, "info needs at least one FILE"},
        {{"info", "--fast", "a"}, "unknown option --fast for info"},
        {{"convert", "-j", "0", "a", "b"}, "--jobs"},
        {{"convert", "--speed", "a", "b"}, "unknown option --speed"},
        {{"convert", "-x", "a", "b"}, "unknown option -x"},
        {{"convert", "--json=1", "a", "b"}, "takes no value"},
        {{"convert", "a", "b", "-r"}, "-r needs a value"},
        {{"convert", "-r", "44.2k", "a", "b"}, "unsupported output rate '44.2k'"},
        {{"convert", "-r", "k", "a", "b"}, "unsupported output rate"},
        {{"convert", "--norm=loud", "a", "b"}, "--norm"},
        {{"convert", "--norm=3", "a", "b"}, "0 dBFS or below"},
        {{"convert", "--mix", "left", "a", "b"}, "average or first"},
        {{"convert", "--no-dither=1", "a", "b"}, "takes no value"},
        {{"formats", "x"}, "no arguments"},
        {{"register", "a", "b"}, "at most one MODULE"},
    };
    for (const Case &c : cases) {
        const CParseResult parsed = Parse(c.args);
        // If bad input were accepted, the error would be empty and the search would find nothing,
        // so that fails here too. The first row has no arguments, and back() must not be called on
        // an empty vector.
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos)
            << (c.args.empty() ? "" : c.args.back()) << ": " << parsed.error;
    }
}

} // namespace
