// Every output format with the metadata of inputs of several containers (every
// field, non-ASCII text and a front cover, made by ffmpeg): each field the
// output can hold arrives, read back with ffprobe and TagLib, and so does the
// cover, extracted with ffmpeg; a format that holds no tags gets none.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/formats/format_expectations.h"
#include "tests/host/metadata_files.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

const char *const kInputs[] = {"in.flac", "in.wav", "in.ogg", "in.mp3", "in.m4a"};

using CTagCase = std::tuple<COutputFormat, const char *>;

bool IsInfoKey(const std::string &key)
{
    return std::find(InfoFieldKeys().begin(), InfoFieldKeys().end(), key) != InfoFieldKeys().end();
}

// The fields the input holds (a WAVE input only those of RIFF INFO) that the output can hold too.
CFieldMap ExpectedFields(const std::string &input, ETagRoom room)
{
    CFieldMap expected;
    const bool bInfoInput = input.ends_with(".wav");
    for (const auto &[key, value] : FullFields()) {
        const bool bInfoRoom = room == ETagRoom::RiffInfo || room == ETagRoom::Strings ||
                               (room == ETagRoom::StringsButTrack && key != "track");
        const bool bHeld = room == ETagRoom::Full ? !bInfoInput || IsInfoKey(key) : bInfoRoom && IsInfoKey(key);
        if (bHeld) {
            expected[key] = value;
        }
    }
    return expected;
}

class FormatTags : public testing::TestWithParam<CTagCase> {};

TEST_P(FormatTags, EveryFieldTheOutputHoldsArrives)
{
    const COutputFormat &format = std::get<0>(GetParam());
    const std::string input = std::get<1>(GetParam());
    const CFormatExpectations *pExpectations = FindExpectations(format);
    ASSERT_NE(pExpectations, nullptr) << "no expectations for the output format " << format.pszName
                                      << ": write them down in tests/formats/format_expectations.cpp";
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, input)) << input;
    const std::string output = std::string("out") + format.Extension();
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "-f", format.pszName, input, output}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;

    const CFieldMap expected = ExpectedFields(input, pExpectations->tags);
    EXPECT_EQ(FfprobeFields(dir.File(output), folder), expected);
    const ETagRoom room = pExpectations->tags;
    const bool bRiff = room == ETagRoom::RiffInfo;
    const CFieldMap fromTagLib = bRiff ? ExpectedFields(input, ETagRoom::Full) : expected;
    // TagLib reads libsndfile's strings in RF64 and CAF only in part: ffprobe is the reader there.
    if (room != ETagRoom::Strings && room != ETagRoom::StringsButTrack) {
        EXPECT_EQ(TagLibFields(dir.File(output)), fromTagLib);
    }
    const bool bCover = (room == ETagRoom::Full || bRiff) && !input.ends_with(".wav");
    EXPECT_TRUE(FfmpegCover(dir.File(output), folder) == (bCover ? ReadFileBytes(dir.File("cover.png")) : ""))
        << (bCover ? "the cover differs or is missing" : "a cover where the format or the input holds none");
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTags,
                         testing::Combine(testing::ValuesIn(KnownOutputFormats()), testing::ValuesIn(kInputs)),
                         [](const testing::TestParamInfo<CTagCase> &testInfo) {
                             return std::string(std::get<1>(testInfo.param)).substr(3) + "_to_" +
                                    FormatCaseName(std::get<0>(testInfo.param));
                         });

} // namespace
