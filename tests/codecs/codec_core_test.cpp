// Every core on every shape of PCM it takes: the file is accepted by its
// format's own tool, has the rate, channel count and layout expected, holds
// exactly the frames written (Ogg: decoded; .m4a AAC: the edit list and
// iTunSMPB; lossless: bit-exact) and carries on each named channel the tone
// that channel had at the input, which catches channels in the wrong order.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <tuple>

#include "tests/codecs/codec_check.h"
#include "tests/support/temp_folder.h"

namespace {

const CoreCase kCores[] = {
    {"Opus", CoreKind::Opus, ".opus"},      {"Vorbis", CoreKind::Vorbis, ".ogg"}, {"AacM4a", CoreKind::AacM4a, ".m4a"},
    {"AacAdts", CoreKind::AacAdts, ".aac"}, {"Alac", CoreKind::Alac, ".m4a"},     {"Wav", CoreKind::Wav, ".wav"},
    {"Rf64", CoreKind::Rf64, ".rf64"},      {"W64", CoreKind::W64, ".w64"},       {"Aiff", CoreKind::Aiff, ".aiff"},
    {"Caf", CoreKind::Caf, ".caf"},
};

struct ShapeCase {
    const char *pszName;
    uint32_t nRate;
    uint32_t nChannels;
    uint32_t nBits;
    // The layout of the channel count that each family stores: Ogg (Vorbis
    // order), AAC, ALAC, and the PCM files.
    uint32_t dwOggMask;
    uint32_t dwAacMask;
    uint32_t dwAlacMask;
    uint32_t dwPcmMask;
};

const ShapeCase kShapes[] = {
    {"Stereo48k", 48000, 2, 16, 0x3, 0x3, 0x3, 0x3},   {"Stereo44k", 44100, 2, 16, 0x3, 0x3, 0x3, 0x3},
    {"Mono16k", 16000, 1, 16, 0x4, 0x4, 0x4, 0x4},     {"Mono22k", 22050, 1, 16, 0x4, 0x4, 0x4, 0x4},
    {"Stereo96k24", 96000, 2, 24, 0x3, 0x3, 0x3, 0x3}, {"Surround51", 48000, 6, 16, 0x3F, 0x3F, 0x3F, 0x3F},
    {"Four", 48000, 4, 24, 0x33, 0x107, 0x107, 0x107}, {"Surround71", 48000, 8, 16, 0x63F, 0x63F, 0xFF, 0x63F},
};

uint32_t MaskFor(CoreKind eKind, const ShapeCase &shape)
{
    if (IsOgg(eKind)) {
        return shape.dwOggMask;
    }
    if (eKind == CoreKind::AacM4a || eKind == CoreKind::AacAdts) {
        return shape.dwAacMask;
    }
    return eKind == CoreKind::Alac ? shape.dwAlacMask : shape.dwPcmMask;
}

// ffprobe's name of a layout.
std::string LayoutName(uint32_t dwMask)
{
    switch (dwMask) {
    case 0x4: return "mono";
    case 0x3: return "stereo";
    case 0x33: return "quad";
    case 0x107: return "4.0";
    case 0x3F: return "5.1";
    case 0x63F: return "7.1";
    default: return "7.1(wide)";
    }
}

// The layout ffprobe reports: W64 stores none, and neither does plain PCM
// WAVE (16-bit mono and stereo); AIFF and CAF store Apple's layout tags,
// which have no tag for mono nor for 7.1 with side and back pairs, and whose
// 5.1 surrounds FFmpeg reads as side speakers.
std::string ExpectedLayout(CoreKind eKind, const CPcmFormat &format)
{
    const uint32_t dwMask = format.dwChannelMask;
    const bool bApple = eKind == CoreKind::Aiff || eKind == CoreKind::Caf;
    const bool bPlainWave = eKind == CoreKind::Wav && format.nChannels <= 2 && format.nBits == 16;
    if (eKind == CoreKind::W64 || bPlainWave || (bApple && (dwMask == 0x4 || dwMask == 0x63F))) {
        return "unknown";
    }
    return bApple && dwMask == 0x3F ? "5.1(side)" : LayoutName(dwMask);
}

// Opus counts its granule positions in 48 kHz samples: from a source at a
// higher rate, the stream ends on the next whole 48 kHz sample.
long ExpectedOggFrames(CoreKind eKind, uint32_t nFrames, uint32_t nRate)
{
    if (eKind != CoreKind::Opus || nRate <= 48000) {
        return static_cast<long>(nFrames);
    }
    const uint32_t nRatio = nRate / 48000;
    return static_cast<long>((nFrames + nRatio - 1) / nRatio * nRatio);
}

using ShapeParam = std::tuple<CoreCase, ShapeCase>;

class CoreShapeTest : public ::testing::TestWithParam<ShapeParam> {
protected:
    CTempFolder m_folder{"quarnel-codecs"};
};

TEST_P(CoreShapeTest, WritesAFileItsToolsAcceptWithEveryChannelInPlace)
{
    const auto &[core, shape] = GetParam();
    const CPcmFormat format{shape.nRate, shape.nChannels, shape.nBits, MaskFor(core.eKind, shape)};
    const uint32_t nFrames = shape.nRate + 123;
    const std::vector<uint8_t> pcm = SpeakerTones(format, nFrames);
    const std::string path = m_folder.File(std::string("out") + core.pszExtension);
    const std::unique_ptr<CEncoderCore> pCore = MakeCore(core.eKind, format);
    ASSERT_TRUE(EncodeFile(*pCore, path, pcm)) << pCore->Error().text;
    EXPECT_EQ(pCore->FramesTaken(), nFrames);

    std::string report;
    EXPECT_TRUE(CheckerAccepts(path, core.eKind, &report)) << report;
    const uint32_t nFileRate = core.eKind == CoreKind::Opus ? 48000 : shape.nRate;
    EXPECT_EQ(ProbeStream(path, "sample_rate"), std::to_string(nFileRate));
    EXPECT_EQ(ProbeStream(path, "channels"), std::to_string(shape.nChannels));
    EXPECT_EQ(ProbeStream(path, "channel_layout"), ExpectedLayout(core.eKind, format));

    if (IsOgg(core.eKind)) {
        EXPECT_EQ(OggDecodedFrames(path, core.eKind, shape.nRate, shape.nChannels),
                  ExpectedOggFrames(core.eKind, nFrames, shape.nRate));
    }
    if (core.eKind == CoreKind::AacM4a) {
        const EditList edits = ReadEditList(path, shape.nRate);
        ASSERT_TRUE(edits.bFound);
        EXPECT_EQ(edits.nDurationSamples, nFrames);
        EXPECT_EQ(edits.nMediaTime, 1024);
        const uint64_t nCoded = std::stoull(ProbeStream(path, "nb_frames")) * 1024;
        char szExpected[64];
        std::snprintf(szExpected, sizeof(szExpected), " 00000000 00000400 %08" PRIX64 " %016" PRIX64,
                      nCoded - 1024 - nFrames, uint64_t{nFrames});
        EXPECT_EQ(Mp4Item(path, "----:com.apple.iTunes:iTunSMPB").substr(0, 44), szExpected);
    }

    const Decoded input = FromPcm(format, pcm);
    if (IsLossless(core.eKind)) {
        const Decoded decoded =
            IsSndfile(core.eKind) ? ReadWithSndfile(path) : DecodeWithFfmpeg(path, m_folder.File("decoded.wav"));
        EXPECT_EQ(decoded.nRate, shape.nRate);
        EXPECT_EQ(decoded.nChannels, shape.nChannels);
        EXPECT_TRUE(decoded.samples == input.samples) << "the samples are not bit-exact";
        return;
    }
    const Decoded decoded = DecodeWithFfmpeg(path, m_folder.File("decoded.wav"));
    ASSERT_EQ(decoded.nChannels, shape.nChannels);
    ASSERT_EQ(decoded.dwChannelMask, format.dwChannelMask);
    std::vector<double> tones;
    for (uint32_t dwRest = format.dwChannelMask; dwRest != 0; dwRest &= dwRest - 1) {
        tones.push_back(SpeakerTone(dwRest & (~dwRest + 1)));
    }
    for (uint32_t c = 0; c < decoded.nChannels; ++c) {
        double dMarginDb = 0;
        const double dTone = DominantTone(decoded, c, tones, &dMarginDb);
        EXPECT_EQ(dTone, tones[c]) << "channel " << c;
        EXPECT_GT(dMarginDb, 20.0) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, CoreShapeTest,
                         ::testing::Combine(::testing::ValuesIn(kCores), ::testing::ValuesIn(kShapes)),
                         [](const ::testing::TestParamInfo<ShapeParam> &caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).pszName) + "_" +
                                    std::get<1>(caseInfo.param).pszName;
                         });

} // namespace
