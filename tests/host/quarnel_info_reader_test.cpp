// quarnel info reads every file quarnel convert reads, with the same readers:
// the containers only FFmpeg reads (quarnel's own ADTS output, AC-3, WMA,
// TTA, WavPack, Matroska) are named, MP2 is not MP3, and the channels are
// those the decoder gives, which a conversion to WAVE keeps.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

struct CReaderCase {
    const char *pszFile;
    const char *pszMake; // ffmpeg's options between the input and the file; null: quarnel convert makes it
    const char *pszContainer;
    const char *pszCodec;
    unsigned nChannels;
    const char *pszLayout;
    unsigned nBits;
};

const CReaderCase kCases[] = {
    {"quarnel.aac", nullptr, "adts", "aac", 2, "FL FR", 0},
    {"in.ac3", "-c:a ac3", "ac3", "ac3", 2, "FL FR", 0},
    {"surround.m4a", "-ac 6 -c:a aac", "mp4", "aac", 6, "FL FR FC LFE BL BR", 0},
    {"in.wma", "-c:a wmav2", "asf", "wmav2", 2, "FL FR", 0},
    {"in.tta", "-c:a tta", "tta", "tta", 2, "FL FR", 16},
    {"in.wv", "-c:a wavpack", "wavpack", "wavpack", 2, "FL FR", 16},
    {"in.mka", "-c:a flac", "matroska", "flac", 2, "FL FR", 16},
    {"in.mp2", "-c:a mp2", "mp2", "mp2", 2, "FL FR", 0},
};

class QuarnelInfoReader : public testing::TestWithParam<CReaderCase> {};

TEST_P(QuarnelInfoReader, NamesTheStreamAndAgreesWithConvertOnTheChannels)
{
    const CReaderCase &c = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string tone = MakeTone(folder, "tone.wav");
    const CQuarnelRun made = c.pszMake == nullptr ? RunQuarnel({"convert", "-q", "tone.wav", c.pszFile}, folder)
                                                  : RunShell("ffmpeg -v error -i " + ShellQuote(tone) + " " +
                                                                 c.pszMake + " " + ShellQuote(dir.File(c.pszFile)),
                                                             folder);
    ASSERT_EQ(made.nExitCode, 0) << made.err;

    const CQuarnelRun run = RunQuarnel({"info", "--json", c.pszFile}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["container"], c.pszContainer);
    EXPECT_EQ(info["codec"], c.pszCodec);
    EXPECT_EQ(info["input_channels"], c.nChannels);
    EXPECT_EQ(info["channel_layout"], c.pszLayout);
    EXPECT_EQ(info["bits"], c.nBits);
    EXPECT_EQ(info["input_rate"], 44100);

    const CQuarnelRun converted = RunQuarnel({"convert", "-q", c.pszFile, "out.wav"}, folder);
    ASSERT_EQ(converted.nExitCode, 0) << converted.err;
    EXPECT_EQ(ReadSoundFile(dir.File("out.wav")).nChannels, static_cast<int>(c.nChannels));
}

std::string CaseName(const testing::TestParamInfo<CReaderCase> &info)
{
    std::string name = info.param.pszFile;
    name[name.find('.')] = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, QuarnelInfoReader, testing::ValuesIn(kCases), CaseName);

} // namespace
