// The convert options that depend on the output format: bit rates as users of
// other encoders type them, --quality where a format setting uses it, the -f
// hint, and -f against OUTPUT's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/convert/conversion_plan.h"

namespace {

CParseResult Parse(std::vector<std::string> args)
{
    // The program name and the subcommand go in before argv is built, because inserting later
    // could move the strings and leave the c_str() pointers dangling.
    args.insert(args.begin(), {"quarnel", "convert"});
    std::vector<const char *> argv;
    for (const std::string &arg : args) {
        argv.push_back(arg.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The usage error of a one-file conversion with these options, "" when it can run.
std::string PlanError(std::vector<std::string> args, const std::string &output = "out.bin")
{
    // INPUT and OUTPUT follow the options, so a test passes only the options it is about.
    args.insert(args.end(), {"in.wav", output});
    const CParseResult parsed = Parse(args);
    // Options that fail to parse never reach the plan; the parser's error is returned instead. A
    // test therefore sees one text, whichever stage refused the options.
    return parsed.error.empty() ? MakeConversionPlan(parsed.commandLine.convert).usageError : parsed.error;
}

// The error holds the expected text, or there is none when nothing is expected.
void ExpectUsageError(const std::string &error, const char *pszExpected, const std::string &what)
{
    // An empty text would be found in any error, so acceptance needs its own check that the error
    // is empty.
    if (pszExpected[0] == 0) {
        EXPECT_EQ(error, "") << what;
    } else {
        EXPECT_NE(error.find(pszExpected), std::string::npos) << what << ": " << error;
    }
}

TEST(ConvertOptions, BitRatesInBitsOrKilobitsPerSecond)
{
    struct CCase {
        const char *pszArg;
        DWORD nBitRate;
    };
    // The k suffix multiplies by 1000, not 1024, and works in either case and with a fraction:
    // 112.5k is 112500. A plain number is taken as bits per second.
    for (const CCase &c : {CCase{"128k", 128000}, CCase{"96K", 96000}, CCase{"128000", 128000}, CCase{"112.5k", 112500},
                           CCase{"6000", 6000}}) {
        const CParseResult parsed = Parse({"--bitrate", c.pszArg, "a", "b"});
        ASSERT_EQ(parsed.error, "") << c.pszArg;
        EXPECT_EQ(parsed.commandLine.convert.bitRate, c.nBitRate) << c.pszArg;
    }
    // A bare 128 is read as 128 bits per second and refused with the likely meaning as a hint, not
    // silently scaled up. 6000 in the list above is accepted without a suffix.
    EXPECT_EQ(Parse({"--bitrate", "128", "a", "b"}).error,
              "--bitrate 128 would be 128 bits per second; did you mean 128k?");
    EXPECT_NE(Parse({"--bitrate=96", "a", "b"}).error.find("did you mean 96k?"), std::string::npos);
    EXPECT_NE(Parse({"--bitrate", "fast", "a", "b"}).error.find("expected a bit rate such as 128k or 128000"),
              std::string::npos);
}

TEST(ConvertOptions, QualityIsRefusedWhereNoFormatSettingUsesIt)
{
    struct CCase {
        const char *pszFormat;
        const char *pszQuality;
        const char *pszExpected; // a part of the usage error; empty: accepted
    };
    // The scale depends on the format: mp3 takes 0 to 9, while ogg takes -1 to 10. So -1 and 10
    // are refused for mp3 by a message that names its scale, and 11, which is beyond ogg's scale
    // too, gets the general invalid value message. mp3cbr refuses the option altogether, although
    // mp3 takes it.
    const CCase cases[] = {
        {"flac", "5", "--quality is not used by flac (0x30010001) output; it is for mp3 (VBR) and ogg"},
        {"wav", "5", "--quality is not used by wav"},
        {"mp3cbr", "5", "--quality is not used by mp3cbr"},
        {"opus", "5", "--quality is not used by opus"},
        {"m4a", "5", "--quality is not used by m4a"},
        {"aac", "5", "--quality is not used by aac"},
        {"0x12345678", "5", "--quality is not used by 0x12345678"},
        {"mp3", "0", ""},
        {"mp3", "9", ""},
        {"mp3", "-1", "--quality -1 is outside the scale of mp3 (0x10010001) output: 0 (best) to 9 (smallest)"},
        {"mp3", "10", "--quality 10 is outside the scale of mp3"},
        {"ogg", "-1", ""},
        {"ogg", "10", ""},
        {"ogg", "11", "invalid value '11' for --quality"},
    };
    for (const CCase &c : cases) {
        ExpectUsageError(PlanError({"-f", c.pszFormat, "--quality", c.pszQuality}), c.pszExpected,
                         std::string(c.pszFormat) + " " + c.pszQuality);
    }
}

TEST(ConvertOptions, OggTakesOneOfQualityAndBitRate)
{
    // Both options would set the same thing, so the pair is refused rather than one quietly
    // winning. The two checks after it show that each is accepted alone, which ties the error to
    // the combination.
    EXPECT_NE(PlanError({"-f", "ogg", "--quality", "3", "--bitrate", "128k"})
                  .find("--quality and --bitrate each set the bit rate of ogg (0x30040001) output: give one of them"),
              std::string::npos);
    EXPECT_EQ(PlanError({"-f", "ogg", "--bitrate", "128k"}), "");
    EXPECT_EQ(PlanError({"-f", "ogg", "--quality", "3"}), "");
}

// An embedder's value of the bundled Vorbis component takes --level too.
TEST(ConvertOptions, TheVorbisComponentTakesOneOfQualityLevelAndBitRate)
{
    // The same message is expected for each pair: it lists all three options, not just the two
    // that were given.
    const std::string expected = "--quality, --level and --bitrate each set the bit rate of 0x00010010 output";
    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{"--quality", "3", "--level", "2"},
                                               {"--quality", "3", "--bitrate", "128k"},
                                               {"--level", "2", "--bitrate", "128k"}}) {
        std::vector<std::string> args = {"-f", "0x00010010"};
        args.insert(args.end(), options.begin(), options.end());
        // In each list, elements 0 and 2 are the option names and 1 and 3 their values, so the
        // label shows which pair failed.
        EXPECT_NE(PlanError(args, "out.ogg").find(expected), std::string::npos) << options[0] << " " << options[2];
    }
    EXPECT_EQ(PlanError({"-f", "0x00010010", "--level", "2"}, "out.ogg"), "");
}

TEST(ConvertOptions, BitRatesOutsideWhatTheEncoderTakesAreRefused)
{
    struct CCase {
        const char *pszFormat;
        const char *pszBitRate;
        const char *pszExpected; // empty: accepted
    };
    // The limits belong to the format and are inclusive: opus accepts 6k and refuses 5k. For ogg,
    // 7999 is one bit per second below the lower limit of 8k. The message repeats the rate in the
    // form it was typed.
    const CCase cases[] = {
        {"ogg", "2000k", "--bitrate 2000k is outside what ogg (0x30040001) output takes: 8k to 1920k"},
        {"ogg", "7999", "--bitrate 7999 is outside what ogg"},
        {"opus", "5k", "--bitrate 5k is outside what opus (0x30020001) output takes: 6k to 510k"},
        {"m4a", "2400k", "--bitrate 2400k is outside what m4a (0x30050001) output takes: 8k to 2304k"},
        {"0x10040002", "520k", "--bitrate 520k is outside what 0x10040002 output takes: 32k to 512k"},
        {"ogg", "500k", ""},
        {"opus", "6k", ""},
        {"aac", "8k", ""},
        {"mp3cbr", "320k", ""},
    };
    for (const CCase &c : cases) {
        ExpectUsageError(PlanError({"-f", c.pszFormat, "--bitrate", c.pszBitRate}), c.pszExpected,
                         std::string(c.pszFormat) + " " + c.pszBitRate);
    }
}

TEST(ConvertOptions, TheFormatHintNamesEveryFormat)
{
    // The whole text is compared, so adding, renaming or reordering a format name in the hint
    // means changing this string too.
    EXPECT_EQ(
        Parse({"-f", "mp5", "a", "b"}).error,
        "unknown output format 'mp5': use wav, flac, mp3, mp3cbr, ogg, opus, m4a, aac, alac, rf64, w64, aiff or caf "
        "(quarnel formats "
        "lists those this installation writes)");
}

TEST(ConvertOptions, FormatThatContradictsTheOutputNameIsRefused)
{
    struct CCase {
        const char *pszFormat;
        const char *pszOutput;
        const char *pszExpected; // empty: accepted
    };
    // A name is refused only when its extension belongs to another format. Unknown extensions and
    // names without one pass (x.bin, noextension), and some formats accept more than one, as rf64
    // does with .wav and .RF64. The error proposes a name with the format's own extension where
    // there is one; 0x12345678 has none, so its message asks for a different name. Case does not
    // matter, and .aifc is recognised although -f has no such name.
    const CCase cases[] = {
        {"mp3", "x.flac",
         "OUTPUT x.flac has the extension of flac output, but -f gives mp3 (0x10010001): name it x.mp3"},
        {"aac", "x.M4A", "OUTPUT x.M4A has the extension of m4a output, but -f gives aac (0x30060001): name it x.aac"},
        {"flac", "x.aifc", "OUTPUT x.aifc has the extension of another audio format (.aifc), but -f gives flac"},
        {"flac", "x.aiff",
         "OUTPUT x.aiff has the extension of aiff output, but -f gives flac (0x30010001): name it x.flac"},
        {"caf", "x.wav", "OUTPUT x.wav has the extension of wav output, but -f gives caf (0x30140001): name it x.caf"},
        {"rf64", "x.wav", ""},
        {"rf64", "x.RF64", ""},
        {"aiff", "x.aif", ""},
        {"0x10040018", "x.m4a", "but -f gives 0x10040018: name it x.aac, or leave out -f"},
        {"0x10040018", "x.aac", ""},
        {"0x10040002", "x.m4a", ""},
        {"0x00010010", "x.ogg", ""},
        {"0x10020005", "x.flac", "but -f gives 0x10020005: name it x.wav, or leave out -f"},
        {"0x12345678", "x.wav", "but -f gives 0x12345678: give it a name that is not another format's"},
        {"mp3cbr", "x.mp3", ""},
        {"FLAC", "x.Flac", ""},
        {"0x10020005", "x.wav", ""},
        {"flac", "x.bin", ""},
        {"flac", "noextension", ""},
    };
    // PlanError gets the output name here in place of its default out.bin, since the extension is
    // what is being tested.
    for (const CCase &c : cases) {
        ExpectUsageError(PlanError({"-f", c.pszFormat}, c.pszOutput), c.pszExpected,
                         std::string(c.pszFormat) + " " + c.pszOutput);
    }
}

} // namespace
