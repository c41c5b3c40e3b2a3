// The largest cover a FLAC PICTURE block holds, checked against the file the
// host's tag writer makes of it (read back with flac and metaflac).
#include "host/tags/picture_room.h"

#include <gtest/gtest.h>

#include <quarnel/quarnelconv.h>

#include "host/options/output_formats.h"
#include "host/tags/tag_file_writer.h"
#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"

namespace {

// A block length has 24 bits; the PICTURE block spends 32 bytes and the MIME type beside the data.
constexpr size_t kLargestFlacCover = (1u << 24) - 1 - 32 - 9;

CTagSet CoverOf(size_t cbData)
{
    CTagSet tags;
    tags.Set("TITLE", {"t"});
    tags.pictures.push_back(CTagPicture{3, "image/png", "", std::vector<unsigned char>(cbData, 0x5A)});
    return tags;
}

TEST(PictureRoom, TheLargestFlacCoverIsWrittenIntactAndOneByteMoreIsRefused)
{
    CTagSet largest = CoverOf(kLargestFlacCover);
    EXPECT_TRUE(LeaveOutPicturesTooBig(QCONV_FORMAT_FLAC, largest).empty());
    EXPECT_EQ(largest.pictures.size(), 1u);
    CTagSet over = CoverOf(kLargestFlacCover + 1);
    EXPECT_EQ(LeaveOutPicturesTooBig(QCONV_FORMAT_FLAC, over).size(), 1u);
    EXPECT_TRUE(over.pictures.empty());

    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string path = dir.File("out.flac");
    ASSERT_EQ(RunShell("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(path) + " synth 0.1 sine 440", folder).nExitCode, 0);
    std::string error;
    std::vector<std::string> leftOut;
    ASSERT_EQ(WriteFileTags(path, CoverOf(kLargestFlacCover), {}, error, leftOut), ETagWrite::Written) << error;
    EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(path), folder).nExitCode, 0);
    const CQuarnelRun blocks = RunShell("metaflac --list --block-type=PICTURE " + ShellQuote(path), folder);
    EXPECT_NE(blocks.out.find("data length: " + std::to_string(kLargestFlacCover) + "\n"), std::string::npos)
        << blocks.out.substr(0, 400);
}

// Opus readers may refuse a comment header over 120 MiB: a cover that takes it
// past that is left out, whichever encoder writes the Opus file.
TEST(PictureRoom, AnOpusCoverOverWhatReadersTakeIsLeftOut)
{
    const DWORD opusValue = FindFormatByName("opus")->dwValue;
    for (const DWORD dwValue : {opusValue, DWORD{QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO, 16)}}) {
        CTagSet over = CoverOf(size_t{121} << 20);
        const std::vector<std::string> messages = LeaveOutPicturesTooBig(dwValue, over);
        ASSERT_EQ(messages.size(), 1u) << std::hex << dwValue;
        EXPECT_NE(messages[0].find("an Opus comment header holds at most 120 MiB"), std::string::npos) << messages[0];
        EXPECT_TRUE(over.pictures.empty());
        CTagSet within = CoverOf(size_t{1} << 20);
        EXPECT_TRUE(LeaveOutPicturesTooBig(dwValue, within).empty());
        EXPECT_EQ(within.pictures.size(), 1u);
    }
}

// What the writer refuses, it leaves as it was.
TEST(PictureRoom, TheFlacWriterRefusesABlockOverItsLengthAndLeavesTheFileAlone)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string path = dir.File("out.flac");
    ASSERT_EQ(RunShell("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(path) + " synth 0.1 sine 440", folder).nExitCode, 0);
    const std::string before = ReadFileBytes(path);
    std::string error;
    std::vector<std::string> leftOut;
    EXPECT_EQ(WriteFileTags(path, CoverOf(kLargestFlacCover + 1), {}, error, leftOut), ETagWrite::Failed);
    EXPECT_NE(error.find("16 MiB at most"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(path), before);
}

} // namespace
