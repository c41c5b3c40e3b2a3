// AAC output through quarnel's own encoder, in .m4a and ADTS: the input's rate
// and channels with the layout of the AAC channel configuration, checked by
// ffprobe and by each channel's pitch as ffmpeg decodes it. An .m4a file keeps
// the exact length: its edit list hides the priming and the padding, and its
// iTunSMPB item tells them with the length.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kAacFrame = 1024;

struct CAacLayoutCase {
    const char *pszName;
    const char *pszExtension;
    int nRate;
    int nChannels;
    int nBits;
    uint32_t dwMask;       // of the input's WAVE header
    const char *pszLayout; // as ffprobe names it
    int nLfe;              // the LFE channel, which AAC keeps only at low frequencies; -1 for none
};

void PrintTo(const CAacLayoutCase &c, std::ostream *os) { *os << c.pszName; }

const CAacLayoutCase kLayouts[] = {
    {"Stereo48000", ".m4a", 48000, 2, 16, 0x3, "stereo", -1},
    {"Stereo44100", ".m4a", 44100, 2, 16, 0x3, "stereo", -1},
    {"Mono16000", ".m4a", 16000, 1, 16, 0x4, "mono", -1},
    {"Mono22050", ".m4a", 22050, 1, 16, 0x4, "mono", -1},
    {"Stereo96000At24Bits", ".m4a", 96000, 2, 24, 0x3, "stereo", -1},
    {"Surround51", ".m4a", 48000, 6, 16, 0x3F, "5.1", 3},
    {"Surround40", ".m4a", 44100, 4, 16, 0x107, "4.0", -1},
    {"Surround71", ".m4a", 48000, 8, 16, 0x63F, "7.1", 3},
    {"AdtsStereo48000", ".aac", 48000, 2, 16, 0x3, "stereo", -1},
    {"AdtsSurround51", ".aac", 48000, 6, 16, 0x3F, "5.1", 3},
};

// The fields of an iTunSMPB value: " 00000000 PRIMING PADDING LENGTH ...", in hexadecimal.
struct CGapless {
    uint64_t nPriming = 0;
    uint64_t nPadding = 0;
    uint64_t nLength = 0;
};

CGapless ParseGapless(const std::string &text)
{
    std::istringstream in(text);
    std::string zero;
    CGapless gapless;
    in >> zero >> std::hex >> gapless.nPriming >> gapless.nPadding >> gapless.nLength;
    return gapless;
}

class AacLayout : public testing::TestWithParam<CAacLayoutCase> {
protected:
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_P(AacLayout, KeepsRateChannelsLayoutAndTones)
{
    const CAacLayoutCase &c = GetParam();
    const int nFrames = c.nRate * 3 / 2;
    WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, nFrames, c.nBits, c.dwMask);
    const std::string output = std::string("out") + c.pszExtension;
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", output}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string out = ShellQuote(m_dir.File(output));
    const CQuarnelRun check = RunShell("ffprobe -v error " + out + " 2>&1", m_folder);
    EXPECT_EQ(check.nExitCode, 0);
    EXPECT_EQ(check.out, "") << "ffprobe finds fault with the file";
    EXPECT_EQ(
        ProbeEntries("stream=codec_name,profile,sample_rate,channels,channel_layout", m_dir.File(output), m_folder),
        "aac,LC," + std::to_string(c.nRate) + "," + std::to_string(c.nChannels) + "," + c.pszLayout + "\n");

    const CSoundData decoded = DecodeOutput(m_dir.File(output), EDecoder::Ffmpeg, m_folder);
    EXPECT_EQ(decoded.nRate, c.nRate);
    ASSERT_EQ(decoded.nChannels, c.nChannels);
    const auto nDecoded = static_cast<int64_t>(decoded.samples.size() / static_cast<size_t>(c.nChannels));
    if (std::string(c.pszExtension) == ".m4a") {
        EXPECT_EQ(ProbeEntries("stream=duration_ts", m_dir.File(output), m_folder), std::to_string(nFrames) + "\n")
            << "the edit list's length";
        // ffmpeg skips the priming but decodes the last frame whole.
        EXPECT_GE(nDecoded, nFrames);
        EXPECT_LT(nDecoded, nFrames + kAacFrame);
        const CGapless gapless = ParseGapless(ProbeEntries("format_tags=iTunSMPB", m_dir.File(output), m_folder));
        EXPECT_EQ(gapless.nPriming, static_cast<uint64_t>(kAacFrame));
        EXPECT_EQ(gapless.nLength, static_cast<uint64_t>(nFrames));
        EXPECT_LT(gapless.nPadding, static_cast<uint64_t>(2 * kAacFrame));
        EXPECT_EQ((gapless.nPriming + gapless.nLength + gapless.nPadding) % kAacFrame, 0u);
    } else {
        // ADTS keeps the priming and the last frame's padding.
        EXPECT_GE(nDecoded, nFrames + kAacFrame);
        EXPECT_LE(nDecoded, nFrames + 3 * kAacFrame);
    }
    ExpectEveryChannelsTone(decoded, c.nLfe);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AacLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<CAacLayoutCase> &testInfo) { return testInfo.param.pszName; });

} // namespace
