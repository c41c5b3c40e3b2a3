// Every format code and codec code that the bundled components serve, converted
// end to end through the converter module (both modules from the private
// registry), decoded by independent tools and compared with the converter's
// own 44100 Hz WAVE output of the same source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tests/bundled/bundled_check.h"
#include "tests/bundled/bundled_fixture.h"
#include "tests/support/case_name.h"

namespace {

// The AAC encoder's priming: an ADTS stream has no edit list to hide it.
constexpr size_t kAacPriming = 1024;
constexpr size_t kAacFrame = 1024;

// Minimum SNR: the figure measured once for the 44100 Hz 24-bit source with
// oggenc -q 5 (level 4: 38.8 dB), opusenc --bitrate N (the codec index's
// default) with --vbr, --cvbr or --hard-cbr as the mode says (128 kbit/s:
// 42.7, 41.0, 40.3; 192: 44.5, 43.6; 96: 42.5, 40.1; 64: 40.7; 256: 44.6) and
// ffmpeg -c:a aac -b:a 192k (31.1 dB), minus 1 dB.
struct EncodeCase {
    const char *pszName;
    WORD wFormat;
    WORD wCodec;
    LONG lVariant;
    Container container;
    const char *pszExtension;
    double dMinSnr;
};

class BundledEncodeTest : public BundledModuleTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(BundledEncodeTest, DecodesToTheInputAtTheExpectedQuality)
{
    const EncodeCase &c = GetParam();
    for (const Source &source : kSources) {
        SCOPED_TRACE(source.pszName);
        const std::vector<BYTE> pcm = SourcePcm(source.format);
        ULONGLONG nReferenceSamples = 0;
        const Decoded reference =
            Reference(source.format, pcm, Path(std::string(source.pszName) + ".wav"), &nReferenceSamples);
        ASSERT_GT(reference.Frames(), 0u);

        const std::string path = Path(std::string(source.pszName) + c.pszExtension);
        const Written written = Convert(QCONV_FORMAT_VALUE(c.wFormat, c.wCodec), source.format, pcm, path, c.lVariant);
        ASSERT_EQ(written.hrConnect, S_OK);
        EXPECT_EQ(written.hrEnd, S_OK);
        EXPECT_EQ(written.dwStatus, 0u);
        // 24-bit blocks are counted by whole samples per block, a little short; 16-bit ones exactly.
        if (source.format.nBits == 16) {
            EXPECT_EQ(written.nSamples, nReferenceSamples);
        }

        std::string report;
        EXPECT_TRUE(CheckerIsClean(path, c.container, &report)) << report;
        EXPECT_EQ(StoredFileId(path, c.container), written.fileId);

        const Decoded decoded = DecodeWithTool(path, c.container, Path("decoded.wav"));
        ASSERT_EQ(decoded.nChannels, 2);
        size_t nOffset = 0;
        if (c.container == Container::Vorbis || c.container == Container::Opus) {
            EXPECT_EQ(decoded.Frames(), reference.Frames());
        } else if (c.container == Container::Mp4) {
            EXPECT_NEAR(static_cast<double>(decoded.Frames()), static_cast<double>(reference.Frames()), kAacFrame);
            EXPECT_NEAR(ProbeDuration(path), static_cast<double>(reference.Frames()) / kRate,
                        static_cast<double>(kAacFrame) / kRate);
        } else {
            nOffset = kAacPriming;
            EXPECT_GE(decoded.Frames(), reference.Frames() + kAacPriming);
            EXPECT_LE(decoded.Frames(), reference.Frames() + kAacPriming + 2 * kAacFrame);
        }
        const double dSnr = SignalToNoise(reference, decoded, nOffset);
        std::cout << c.pszName << " " << source.pszName << ": SNR " << dSnr << " dB\n";
        EXPECT_GE(dSnr, c.dMinSnr);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BundledEncodeTest,
                         ::testing::Values(EncodeCase{"Vexa16", 1, 16, -1, Container::Vorbis, ".ogg", 37.7},
                                           EncodeCase{"Vexa18", 1, 18, -1, Container::Vorbis, ".ogg", 37.7},
                                           EncodeCase{"Tamo4Codec16", 4, 16, -1, Container::Opus, ".opus", 41.6},
                                           EncodeCase{"Tamo4Codec18", 4, 18, -1, Container::Opus, ".opus", 43.5},
                                           EncodeCase{"Tamo6Codec1", 6, 1, -1, Container::Opus, ".opus", 41.5},
                                           EncodeCase{"Tamo6Codec16", 6, 16, -1, Container::Opus, ".opus", 41.6},
                                           EncodeCase{"Tamo6Codec16Cbr", 6, 16, 17, Container::Opus, ".opus", 39.2},
                                           EncodeCase{"Tamo6Codec18", 6, 18, -1, Container::Opus, ".opus", 43.5},
                                           EncodeCase{"Tamo6Codec22", 6, 22, -1, Container::Opus, ".opus", 39.7},
                                           EncodeCase{"Tamo6Codec23", 6, 23, -1, Container::Opus, ".opus", 43.6},
                                           EncodeCase{"Tamo9Codec1", 9, 1, -1, Container::Opus, ".opus", 39.1},
                                           EncodeCase{"Tamo9Codec16", 9, 16, -1, Container::Opus, ".opus", 40.0},
                                           EncodeCase{"Tamo9Codec18", 9, 18, -1, Container::Opus, ".opus", 42.5},
                                           EncodeCase{"Mp4", 0x1004, 2, -1, Container::Mp4, ".m4a", 30.1},
                                           EncodeCase{"Adts", 0x1004, 24, -1, Container::Adts, ".aac", 30.1}),
                         CaseName());

} // namespace
