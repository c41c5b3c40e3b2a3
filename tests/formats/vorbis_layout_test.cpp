// Ogg Vorbis output through quarnel's own encoder: the input's rate, channels
// and layout (in the Vorbis order), checked by ogginfo, by ffprobe, by the
// length libsndfile decodes (the last page's granule position; ffmpeg may
// decode a short stream's last packet whole) and by each channel's pitch as
// ffmpeg decodes it (in WAVE order, where libsndfile keeps the Vorbis order).
#include <gtest/gtest.h>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct CVorbisLayoutCase {
    const char *pszName;
    int nRate;
    int nChannels;
    int nBits;
    uint32_t dwMask;       // of the input's WAVE header
    const char *pszLayout; // as ffprobe names it
    int nLfe;              // the LFE of 5.1, which libvorbis codes only at low frequencies; -1 for none
};

void PrintTo(const CVorbisLayoutCase &c, std::ostream *os) { *os << c.pszName; }

const CVorbisLayoutCase kLayouts[] = {
    {"Stereo48000", 48000, 2, 16, 0x3, "stereo", -1},
    {"Stereo44100", 44100, 2, 16, 0x3, "stereo", -1},
    {"Mono16000", 16000, 1, 16, 0x4, "mono", -1},
    {"Mono22050", 22050, 1, 16, 0x4, "mono", -1},
    {"Stereo96000At24Bits", 96000, 2, 24, 0x3, "stereo", -1},
    {"Surround51", 48000, 6, 16, 0x3F, "5.1", 3},
    {"Quad", 44100, 4, 16, 0x33, "quad", -1},
    {"Surround71", 48000, 8, 16, 0x63F, "7.1", -1},
};

class VorbisLayout : public testing::TestWithParam<CVorbisLayoutCase> {
protected:
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_P(VorbisLayout, KeepsRateChannelsLayoutAndLength)
{
    const CVorbisLayoutCase &c = GetParam();
    const int nFrames = c.nRate * 3 / 2;
    const CSoundData sent = WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, nFrames, c.nBits, c.dwMask);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.ogg"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string out = ShellQuote(m_dir.File("out.ogg"));
    const CQuarnelRun info = RunShell("ogginfo " + out, m_folder);
    EXPECT_EQ(info.nExitCode, 0) << info.out;
    EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
    EXPECT_EQ(ProbeEntries("stream=codec_name,sample_rate,channels,channel_layout", m_dir.File("out.ogg"), m_folder),
              "vorbis," + std::to_string(c.nRate) + "," + std::to_string(c.nChannels) + "," + c.pszLayout + "\n");

    const CSoundData read = DecodeOutput(m_dir.File("out.ogg"), EDecoder::Sndfile, m_folder);
    EXPECT_EQ(read.samples.size(), sent.samples.size()) << "decoded frames differ from those sent";
    const CSoundData decoded = DecodeOutput(m_dir.File("out.ogg"), EDecoder::Ffmpeg, m_folder);
    EXPECT_EQ(decoded.nRate, c.nRate);
    ASSERT_EQ(decoded.nChannels, c.nChannels);
    ExpectEveryChannelsTone(decoded, c.nLfe);
}

INSTANTIATE_TEST_SUITE_P(Layouts, VorbisLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<CVorbisLayoutCase> &testInfo) {
                             return testInfo.param.pszName;
                         });

} // namespace
