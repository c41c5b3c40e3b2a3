/*
 * Checks how MakeConversionPlan turns convert options into a list of conversions or one usage
 * error for the whole run. The Options helper fills in the inputs, the output name or folder, and
 * the format; the tests then compare the planned names, format values and marks. Errors come at
 * two levels: usageError on the plan, and error on a single conversion, which leaves its
 * neighbours without one. The tests create none of the input files they name.
 */
#include "host/convert/conversion_plan.h"

#include <gtest/gtest.h>

namespace {

// A format of std::nullopt stands for no -f, so the plan has to work the format out from a file
// name. Fields not listed here keep their defaults until a test sets them.
CConvertOptions Options(std::vector<std::string> inputs, std::string output, std::string folder,
                        std::optional<DWORD> format)
{
    CConvertOptions options;
    options.inputs = std::move(inputs);
    options.output = std::move(output);
    options.outputDir = std::move(folder);
    options.formatValue = format;
    return options;
}

TEST(ConversionPlan, OutputNamesAndFormats)
{
    struct Case {
        CConvertOptions options;
        std::vector<std::pair<std::string, DWORD>> expected; // output, format value
    };
    // The extension is matched whatever its case (out.WAV), and the dot in the folder dir.v2 is
    // not taken for one. With an output folder, the input's own folder and extension are dropped
    // and the format's extension is added: a/x.wav becomes out/x.flac, and z becomes out/z.flac.
    // Without a format, y.FLAC keeps its format but is written as y.flac.
    const Case cases[] = {
        {Options({"in.aiff"}, "out.WAV", "", std::nullopt), {{"out.WAV", 0x10020001u}}},
        {Options({"in.wav"}, "dir.v2/out.flac", "", std::nullopt), {{"dir.v2/out.flac", 0x30010001u}}},
        {Options({"in.wav"}, "out.bin", "", 0x12345678u), {{"out.bin", 0x12345678u}}},
        {Options({"a/x.wav", "b/y.aiff", "z"}, "", "out", 0x30010001u),
         {{"out/x.flac", 0x30010001u}, {"out/y.flac", 0x30010001u}, {"out/z.flac", 0x30010001u}}},
        {Options({"a/x.wav", "y.FLAC"}, "", "out", std::nullopt),
         {{"out/x.wav", 0x10020001u}, {"out/y.flac", 0x30010001u}}},
    };
    for (const Case &c : cases) {
        const CConversionPlan plan = MakeConversionPlan(c.options);
        ASSERT_EQ(plan.usageError, "");
        // The loop below indexes plan.conversions by the expected count, so a different size has
        // to end the test here.
        ASSERT_EQ(plan.conversions.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(plan.conversions[i].input, c.options.inputs[i]);
            EXPECT_EQ(plan.conversions[i].output, c.expected[i].first);
            EXPECT_EQ(plan.conversions[i].dwFormatValue, c.expected[i].second);
            EXPECT_EQ(plan.conversions[i].sameOutputBefore, std::nullopt);
        }
    }
}

TEST(ConversionPlan, InputsThatWouldWriteTheSameFileAreMarked)
{
    // All three inputs lead to out/x.wav. Each mark holds the index of the nearest earlier input
    // with that output, so the third points to 1 and not to 0, and the marks form a chain.
    const CConversionPlan plan = MakeConversionPlan(Options({"a/x.wav", "b/x.aiff", "x.wav"}, "", "out", 0x10020001u));
    ASSERT_EQ(plan.conversions.size(), 3u);
    EXPECT_EQ(plan.conversions[0].sameOutputBefore, std::nullopt);
    EXPECT_EQ(plan.conversions[1].sameOutputBefore, 0u);
    EXPECT_EQ(plan.conversions[2].sameOutputBefore, 1u);
}

TEST(ConversionPlan, AnInputWithoutAFormatFailsAlone)
{
    // No format is given, so each input's name decides: .wav is known and .wv is not. The failure
    // belongs to the second conversion, and usageError stays empty.
    const CConversionPlan plan = MakeConversionPlan(Options({"in.wav", "in.wv"}, "", "out", std::nullopt));
    ASSERT_EQ(plan.usageError, "");
    ASSERT_EQ(plan.conversions.size(), 2u);
    EXPECT_EQ(plan.conversions[0].error, "");
    EXPECT_NE(plan.conversions[1].error.find("in.wv: cannot tell the output format from its name"), std::string::npos);
}

TEST(ConversionPlan, OptionsTheFormatDoesNotUseAreRefused)
{
    struct Case {
        const char *pszOption;
        DWORD dwFormat;
        const char *pszExpected; // empty: accepted
    };
    // Formats with a name are shown as name and value, others by value alone, as 0x20000001 is.
    // That value also shows that the options are judged separately: it accepts a bit rate but
    // refuses a level.
    const Case cases[] = {
        {"level", 0x30010001u,
         "--level is not used by flac (0x30010001) output; it is for the formats with bit-rate levels"},
        {"bitrate", 0x30010001u, "--bitrate is not used by flac (0x30010001) output; it is for the lossy formats"},
        {"bitrate", 0x10020001u, "--bitrate is not used by wav (0x10020001) output"},
        {"file-id", 0x10020001u, "--file-id is not used by wav (0x10020001) output; it is for the formats that store"},
        {"gain", 0x30010001u, ""},
        {"finish-mode", 0x30010001u, "--finish-mode is not used by flac"},
        {"gain", 0x10020001u, ""},
        {"level", 0x00010010u, ""},
        {"bitrate", 0x00040001u, ""},
        {"file-id", 0x10040001u, ""},
        {"bitrate", 0x20000001u, ""},
        {"level", 0x20000001u, "--level is not used by 0x20000001 output"},
    };
    for (const Case &c : cases) {
        // The extension .bin belongs to no known format, so it cannot contradict the format value
        // under test.
        CConvertOptions options = Options({"in.wav"}, "out.bin", "", c.dwFormat);
        const std::string option = c.pszOption;
        if (option == "level")
            options.level = 3;
        if (option == "bitrate")
            options.bitRate = 128000;
        if (option == "file-id")
            options.fileId = std::array<BYTE, 20>{};
        if (option == "gain")
            options.gainDb = -6.0;
        if (option == "finish-mode")
            options.finishMode = 1;
        const CConversionPlan plan = MakeConversionPlan(options);
        // find() with an empty text succeeds at position 0 of any string, so an accepted case has
        // to be compared for equality.
        if (c.pszExpected[0] == 0) {
            EXPECT_EQ(plan.usageError, "") << option;
        } else {
            EXPECT_NE(plan.usageError.find(c.pszExpected), std::string::npos) << option << ": " << plan.usageError;
        }
    }
}

TEST(ConversionPlan, UsageErrors)
{
    struct Case {
        CConvertOptions options;
        const char *expected;
    };
    // An unknown extension and a missing one both leave the format open. With a folder the plan
    // has to make up the names itself, which fails for 0x12345678 and for standard input.
    const Case cases[] = {
        {Options({"in.wav"}, "out.mp9", "", std::nullopt), "cannot tell the output format from the name 'out.mp9'"},
        {Options({"in.wav"}, "out", "", std::nullopt),
         "use .wav, .flac, .mp3, .ogg, .opus, .m4a, .aac, .rf64, .w64, .aiff, .aif or .caf, or give -f"},
        {Options({"in.wav"}, "", "out", 0x12345678u), "convert to other format values one INPUT OUTPUT pair"},
        {Options({"a.wav", "-"}, "", "out", 0x10020001u), "standard input (-)"},
    };
    for (const Case &c : cases) {
        const CConversionPlan plan = MakeConversionPlan(c.options);
        EXPECT_NE(plan.usageError.find(c.expected), std::string::npos) << plan.usageError;
        EXPECT_TRUE(plan.conversions.empty());
    }
}

} // namespace
