// The processing stage and the source pin on their own: mixing matrices, the
// container's channel map, claimed frames that never come, and media times of
// any frame count.
#include "host/process/pcm_pipeline.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/input/input_file.h"
#include "host/input/open_audio.h"
#include "host/source/sound_source_filter.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

using P = EChannelPosition;

// A reader of a stream that claims nFrames frames of 16-bit stereo and delivers
// nDelivered of them, all zero.
class CClaimingReader final : public CAudioReader {
public:
    // The two counts stay apart: the claim goes only into the format, while the delivered count
    // alone decides what Read returns. A reader built with (1000, 0, 44100) therefore announces
    // 1000 frames and ends at once.
    CClaimingReader(int64_t nClaimed, int64_t nDelivered, int nRate) : m_nLeft(nDelivered)
    {
        m_format = {nRate, 2, nClaimed, 16, false, WaveChannelOrder(2)};
    }
    int64_t Read(void *pDest, int64_t nFrames) override
    {
        // Once m_nLeft reaches 0 this gives 0, so each later call clears nothing and reports the
        // end of the stream again.
        const int64_t n = std::min(nFrames, m_nLeft);
        std::memset(pDest, 0, static_cast<size_t>(n) * BytesPerFrame());
        m_nLeft -= n;
        return n;
    }
    std::vector<std::pair<std::string, std::string>> Tags() const override { return {}; }
    CStreamName Name() const override { return {"raw", "pcm_s16", 16}; }

private:
    int64_t m_nLeft;
};

TEST(ChannelMix, FoldsSurroundDownWithTheStandardCoefficients)
{
    // This is 1/√2, or -3 dB. The vectors below are compared exactly, so it must round to the same
    // float as the matrix's own constant.
    const float k = 0.70710678f;
    const std::optional<CChannelMatrix> stereo = MakeChannelMatrix(WaveChannelOrder(6), 2, EChannelMix::Average);
    ASSERT_TRUE(stereo);
    // There is one row per output channel and one column per input, in the order FL, FR, FC, LFE,
    // BL, BR. Left is thus FL + k·FC + k·BL, and the LFE is dropped from both rows.
    const std::vector<float> expected = {1, 0, k, 0, k, 0, /* right */ 0, 1, k, 0, 0, k};
    EXPECT_EQ(stereo->coefficients, expected);
    EXPECT_FALSE(stereo->bSelection);

    const std::optional<CChannelMatrix> mono = MakeChannelMatrix(WaveChannelOrder(2), 1, EChannelMix::Average);
    ASSERT_TRUE(mono);
    // Halving each side keeps two full-scale channels within range: 0.5 + 0.5 = 1.
    EXPECT_EQ(mono->coefficients, (std::vector<float>{0.5f, 0.5f}));
    const std::optional<CChannelMatrix> first = MakeChannelMatrix(WaveChannelOrder(2), 1, EChannelMix::First);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->coefficients, (std::vector<float>{1.0f, 0.0f}));
    // Taking the first channel copies samples without blending them, which is what sets this
    // matrix apart from the averaging ones.
    EXPECT_TRUE(first->bSelection);

    // The positions decide, not the order: a centre first, surrounds on the sides.
    const std::optional<CChannelMatrix> custom =
        MakeChannelMatrix({P::FrontCentre, P::FrontLeft, P::FrontRight, P::SideLeft, P::SideRight, P::LowFrequency}, 2,
                          EChannelMix::Average);
    ASSERT_TRUE(custom);
    // Columns follow the input order given above, so the centre's k now comes first in both rows,
    // and the side channels get the same weight as the back ones did.
    EXPECT_EQ(custom->coefficients, (std::vector<float>{k, 1, 0, k, 0, 0, /* right */ k, 0, 1, 0, k, 0}));

    // Neither widening 2 channels to 6 nor folding 6 to 4 has a matrix; the empty optional is how
    // the caller learns this.
    EXPECT_FALSE(MakeChannelMatrix(WaveChannelOrder(2), 6, EChannelMix::Average));
    EXPECT_FALSE(MakeChannelMatrix(WaveChannelOrder(6), 4, EChannelMix::Average));
}

TEST(ChannelMix, TheContainersChannelMapGivesThePositions)
{
    // Five channels with a channel mask and no centre: the third is the LFE, not the
    // centre that WAVE order would assume.
    CTempFolder dir;
    const std::string path = dir.File("map.wav");
    const std::string command = "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.1 -af "
                                "'pan=FL+FR+LFE+BL+BR|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0' -c:a pcm_s16le " +
                                path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    CInputFile input;
    ASSERT_TRUE(input.Open(path)) << input.Error();
    std::string error;
    const std::unique_ptr<CAudioReader> pReader = OpenAudioReader(input, &error);
    ASSERT_TRUE(pReader) << error;
    EXPECT_EQ(pReader->Format().positions,
              (std::vector<EChannelPosition>{P::FrontLeft, P::FrontRight, P::LowFrequency, P::BackLeft, P::BackRight}));
}

TEST(PcmPipeline, NoAudioWhereTheContainerClaimedSomeIsAFailure)
{
    CPcmPipeline pipeline;
    // These settings equal the reader's own format, so there is nothing to convert and Processes()
    // is false.
    CProcessSettings settings{44100, 2, 16};
    ASSERT_TRUE(pipeline.Initialize(std::make_unique<CClaimingReader>(1000, 0, 44100), settings));
    EXPECT_FALSE(pipeline.Processes());
    std::vector<uint8_t> buffer(4096);
    // The buffer holds exactly 1024 frames of 4 bytes.
    EXPECT_EQ(pipeline.Read(buffer.data(), 1024), -1);
    EXPECT_NE(pipeline.Error().find("claims 1000 frames"), std::string::npos) << pipeline.Error();

    CPcmPipeline honest;
    // A claim of -1 promises no frame count, so the same empty stream is a normal end (0) and not
    // an error (-1).
    ASSERT_TRUE(honest.Initialize(std::make_unique<CClaimingReader>(-1, 0, 44100), settings));
    EXPECT_EQ(honest.Read(buffer.data(), 1024), 0);
}

TEST(SoundSourcePin, MediaTimesSaturateForAnyFrameCount)
{
    // Multiplying any of these counts by 10000000 first would overflow 64 bits. For the first two
    // even the true duration does not fit; for 2^50 frames it is about 1.4e18 and does, so that
    // one is checked exactly.
    for (const int64_t nFrames : {INT64_MAX, INT64_MAX / 2, int64_t{1} << 50}) {
        CPcmPipeline pipeline;
        ASSERT_TRUE(pipeline.Initialize(std::make_unique<CClaimingReader>(nFrames, 0, 8000), {8000, 2, 16}));
        HRESULT hr = S_OK;
        CSoundSourceFilter *pFilter = CSoundSourceFilter::Create(&pipeline, &hr);
        ASSERT_NE(pFilter, nullptr);
        LONGLONG llDuration = 0;
        EXPECT_EQ(pFilter->SourcePin()->GetDuration(&llDuration), S_OK);
        EXPECT_GT(llDuration, 0) << nFrames;
        if (nFrames == int64_t{1} << 50) {
            // Media time counts 100 ns units, 10000000 / 8000 = 1250 per frame. Taking whole
            // seconds and the remaining frames separately keeps every intermediate value in range.
            EXPECT_EQ(llDuration, ((int64_t{1} << 50) / 8000) * 10000000 + ((int64_t{1} << 50) % 8000) * 1250);
        }
        // The filter goes before the pipeline it was given, which is destroyed at the end of this
        // loop pass.
        pFilter->Release();
    }
}

} // namespace
