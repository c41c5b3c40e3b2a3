// Opus output through quarnel's own encoder: any input rate is encoded at
// 48000 Hz with the input's rate in the header, and the channels keep their
// layout (mapping family 1 from 3 channels on): checked by opusinfo, by
// ffprobe, and by each channel's pitch as ffmpeg decodes it.
#include <gtest/gtest.h>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct COpusLayoutCase {
    const char *pszName;
    int nRate;
    int nChannels;
    uint32_t dwMask;       // of the input's WAVE header
    const char *pszLayout; // as ffprobe names it
    int nLfe;              // the LFE channel, which Opus keeps only below a few hundred Hz; -1 for none
};

void PrintTo(const COpusLayoutCase &c, std::ostream *os) { *os << c.pszName; }

const COpusLayoutCase kLayouts[] = {
    {"Stereo48000", 48000, 2, 0x3, "stereo", -1},
    {"Stereo44100", 44100, 2, 0x3, "stereo", -1},
    {"Mono16000", 16000, 1, 0x4, "mono", -1},
    {"Surround51", 48000, 6, 0x3F, "5.1", 3},
};

class OpusLayout : public testing::TestWithParam<COpusLayoutCase> {
protected:
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_P(OpusLayout, EncodesAt48000KeepingTheSourceRateChannelsAndLayout)
{
    const COpusLayoutCase &c = GetParam();
    WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, c.nRate * 3 / 2, 16, c.dwMask);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.opus"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string out = ShellQuote(m_dir.File("out.opus"));
    const CQuarnelRun info = RunShell("opusinfo " + out, m_folder);
    EXPECT_EQ(info.nExitCode, 0) << info.out;
    EXPECT_NE(info.out.find("Original sample rate: " + std::to_string(c.nRate) + " Hz"), std::string::npos) << info.out;
    EXPECT_EQ(ProbeEntries("stream=sample_rate,channels,channel_layout", m_dir.File("out.opus"), m_folder),
              "48000," + std::to_string(c.nChannels) + "," + c.pszLayout + "\n");

    const CSoundData decoded = DecodeOutput(m_dir.File("out.opus"), EDecoder::Ffmpeg, m_folder);
    ASSERT_EQ(decoded.nChannels, c.nChannels);
    ExpectEveryChannelsTone(decoded, c.nLfe);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OpusLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<COpusLayoutCase> &testInfo) {
                             return testInfo.param.pszName;
                         });

} // namespace
