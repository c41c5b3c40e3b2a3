// ALAC output (-f alac, .m4a) through quarnel's own encoder: the input's
// rate, channels and layout, every sample as sent, checked by ffprobe and by
// ffmpeg's decode, with each channel's pitch.
#include <gtest/gtest.h>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct CAlacLayoutCase {
    const char *pszName;
    int nRate;
    int nChannels;
    int nBits;
    uint32_t dwMask;       // of the input's WAVE header
    const char *pszLayout; // as ffprobe names it
};

void PrintTo(const CAlacLayoutCase &c, std::ostream *os) { *os << c.pszName; }

// Each mask has one bit per channel: 0x3F has six for the 5.1 case. Both 16-bit and 24-bit input
// are covered.
const CAlacLayoutCase kLayouts[] = {
    {"Stereo48000", 48000, 2, 16, 0x3, "stereo"},
    {"Stereo44100", 44100, 2, 24, 0x3, "stereo"},
    {"Mono16000", 16000, 1, 16, 0x4, "mono"},
    {"Surround51", 48000, 6, 24, 0x3F, "5.1"},
};

class AlacLayout : public testing::TestWithParam<CAlacLayoutCase> {
protected:
    // Must stay declared before m_folder, whose initialiser reads its path.
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_P(AlacLayout, KeepsRateChannelsLayoutAndEverySample)
{
    const CAlacLayoutCase &c = GetParam();
    // The input lasts 1.5 s (72000 frames at 48000 Hz), enough for the tone check, which reads up
    // to 1.25 s.
    const CSoundData sent =
        WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, c.nRate * 3 / 2, c.nBits, c.dwMask);
    // The format has to be named, since .m4a alone gives AAC, as the AAC layout test expects.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "-f", "alac", "in.wav", "out.m4a"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    EXPECT_EQ(ProbeEntries("stream=codec_name,sample_rate,channels,channel_layout", m_dir.File("out.m4a"), m_folder),
              "alac," + std::to_string(c.nRate) + "," + std::to_string(c.nChannels) + "," + c.pszLayout + "\n");
    const CSoundData decoded = DecodeOutput(m_dir.File("out.m4a"), EDecoder::Ffmpeg, m_folder);
    EXPECT_EQ(decoded.nRate, c.nRate);
    // A wrong channel count ends the test here, because the comparisons below rely on the same
    // interleaving.
    ASSERT_EQ(decoded.nChannels, c.nChannels);
    // Equality covers the length too, so priming or padding left in the decode fails the test.
    EXPECT_TRUE(decoded.samples == sent.samples) << "the samples differ";
    // No channel is skipped: the LFE of 5.1, channel 3, must still sound at 1760 Hz.
    ExpectEveryChannelsTone(decoded);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AlacLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<CAlacLayoutCase> &testInfo) {
                             return testInfo.param.pszName;
                         });

} // namespace
