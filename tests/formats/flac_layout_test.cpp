// FLAC output at the rate, channel count and channel layout of the input: a
// tone per channel through quarnel, checked by the flac tool, read back
// sample for sample by libsndfile, its layout as ffprobe reads it and each
// channel's pitch as ffmpeg decodes it.
#include <gtest/gtest.h>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct CLayoutCase {
    const char *pszName;
    int nRate;
    int nChannels;
    int nBits;
    uint32_t dwMask;            // of the input's WAVE header
    const char *pszLayout;      // as ffprobe names it
    const char *pszMaskComment; // the WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment, or "" for none
};

void PrintTo(const CLayoutCase &c, std::ostream *os) { *os << c.pszName; }

const CLayoutCase kLayouts[] = {
    {"Stereo48000", 48000, 2, 16, 0x3, "stereo", ""},
    {"Stereo44100", 44100, 2, 16, 0x3, "stereo", ""},
    {"Mono16000", 16000, 1, 16, 0x4, "mono", ""},
    {"Stereo24At96000", 96000, 2, 24, 0x3, "stereo", ""},
    // FLAC's default for 6 channels, which FFmpeg takes for side surrounds without the comment.
    {"Surround51", 48000, 6, 24, 0x3F, "5.1", "0x003F"},
    {"Front40", 48000, 4, 16, 0x107, "4.0", "0x0107"},
    {"Surround71", 48000, 8, 24, 0x63F, "7.1", ""},
    {"Front30", 44100, 3, 16, 0x7, "3.0", ""},
};

class FlacLayout : public testing::TestWithParam<CLayoutCase> {
protected:
    std::string Shell(const std::string &command) const { return RunShell(command, m_folder).out; }

    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_P(FlacLayout, KeepsRateChannelsLayoutAndEverySample)
{
    const CLayoutCase &c = GetParam();
    const CSoundData sent =
        WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, c.nRate * 3 / 2, c.nBits, c.dwMask);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.flac"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string out = ShellQuote(m_dir.File("out.flac"));
    EXPECT_EQ(RunShell("flac -s -t " + out, m_folder).nExitCode, 0);
    EXPECT_EQ(ProbeEntries("stream=sample_rate,channels,channel_layout", m_dir.File("out.flac"), m_folder),
              std::to_string(c.nRate) + "," + std::to_string(c.nChannels) + "," + c.pszLayout + "\n");
    const std::string comment = Shell("metaflac --show-tag=WAVEFORMATEXTENSIBLE_CHANNEL_MASK " + out);
    EXPECT_EQ(comment, c.pszMaskComment[0] == 0
                           ? std::string()
                           : std::string("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.pszMaskComment + "\n");

    const CSoundData written = ReadSoundFile(m_dir.File("out.flac"));
    EXPECT_EQ(written.nRate, c.nRate);
    EXPECT_EQ(written.nChannels, c.nChannels);
    EXPECT_TRUE(written.samples == sent.samples) << "the samples differ";
    const CSoundData decoded = DecodeOutput(m_dir.File("out.flac"), EDecoder::Ffmpeg, m_folder);
    ASSERT_EQ(decoded.nChannels, c.nChannels);
    ExpectEveryChannelsTone(decoded);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlacLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<CLayoutCase> &testInfo) { return testInfo.param.pszName; });

} // namespace
