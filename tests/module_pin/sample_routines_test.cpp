// The sample path's routines: gain, and the channel conversions for every
// width the pin accepts.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/pcm_data.h"
#include "tests/support/standalone_pin.h"

namespace {

// Runs the pin's sample arithmetic over tables of integer samples. PcmBytes packs a case's samples
// into bytes of its width, a routine of CDumpInputPin works on those bytes, and PcmSamples unpacks
// them for comparison. Gain is a static call that changes a plain buffer in place. The channel
// conversions need a pin that is set up and connected first, and they take the addresses of the
// buffer pointer and of the length, so a caller must go on with whatever those hold afterwards.
struct GainCase {
    double dGainDb;
    UINT nBits;
    int32_t nIn;
    int32_t nOut;
};

// GoogleTest finds this overload by argument lookup and uses it to describe the parameter of a
// failing case.
void PrintTo(const GainCase &c, std::ostream *pOut)
{
    *pOut << c.dGainDb << " dB on the " << c.nBits << "-bit sample " << c.nIn;
}

class Gain : public ::testing::TestWithParam<GainCase> {};

TEST_P(Gain, ScalesClipsAndTruncatesTowardZero)
{
    const GainCase &c = GetParam();
    std::vector<BYTE> data = PcmBytes({c.nIn}, c.nBits);
    EXPECT_EQ(S_OK, CDumpInputPin::ApplyGain(data.data(), static_cast<UINT>(data.size()), c.dGainDb,
                                             static_cast<int>(c.nBits)));
    EXPECT_EQ(std::vector<int32_t>{c.nOut}, PcmSamples(data, c.nBits));
}

// A gain of -6 dB is the factor 10^(-6/20) = 0.501187, so 1000 becomes 501.187 and is stored as
// 501; -1000 must give -501, where rounding down would give -502. A gain of 20 dB is the factor
// 10, which takes 5000 to 50000 and so to the 16-bit limit 32767.
INSTANTIATE_TEST_SUITE_P(Values, Gain,
                         ::testing::Values(GainCase{-6.0, 16, 1000, 501}, GainCase{-6.0, 16, -1000, -501},
                                           GainCase{20.0, 16, 5000, 32767}, GainCase{20.0, 16, -5000, -32768},
                                           GainCase{0.0, 16, -12345, -12345}, GainCase{-6.0, 24, 1000000, 501187},
                                           GainCase{-6.0, 24, -1000000, -501187}, GainCase{20.0, 24, 5000000, 8388607},
                                           GainCase{20.0, 24, -5000000, -8388608}));

TEST(GainEdges, PartialTrailingSampleIsLeftAloneAndReported)
{
    // E8 03 is 1000 in little-endian order and becomes 501, which is F5 01. The 7F is half a
    // sample: it keeps its value and turns the result into S_FALSE.
    std::vector<BYTE> data16 = {0xE8, 0x03, 0x7F};
    EXPECT_EQ(S_FALSE, CDumpInputPin::ApplyGain(data16.data(), 3, -6.0, 16));
    EXPECT_EQ((std::vector<BYTE>{0xF5, 0x01, 0x7F}), data16);

    // One whole 24-bit sample, 0x0F4240 = 1000000, is followed by two bytes of the next, which
    // must come back unchanged.
    std::vector<BYTE> data24 = {0x40, 0x42, 0x0F, 0x11, 0x22};
    EXPECT_EQ(S_FALSE, CDumpInputPin::ApplyGain(data24.data(), 5, -6.0, 24));
    EXPECT_EQ(0x11, data24[3]);
    EXPECT_EQ(0x22, data24[4]);
}

TEST(GainEdges, RefusesOtherWidthsAndNullData)
{
    BYTE data[4] = {};
    // Four bytes are whole samples at both widths, so the refusal can come from the width alone.
    EXPECT_EQ(E_INVALIDARG, CDumpInputPin::ApplyGain(data, 4, -6.0, 8));
    EXPECT_EQ(E_INVALIDARG, CDumpInputPin::ApplyGain(data, 4, -6.0, 32));
    EXPECT_EQ(E_POINTER, CDumpInputPin::ApplyGain(nullptr, 4, -6.0, 16));
}

// nOutChannels does double duty: it configures the pin and selects the routine under test, 2 for
// MonoToStereo and otherwise StereoToMono.
struct ChannelCase {
    const char *pszName;
    WORD nInChannels;
    UINT nOutChannels;
    WORD nBits;
    std::vector<int32_t> in;
    std::vector<int32_t> out;
};

class ChannelConversion : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelConversion, ConvertsWholeFramesAndDropsAPartialOne)
{
    const ChannelCase &c = GetParam();
    CStandalonePin harness;
    CDumpInputPin &pin = harness.Pin();
    // The output format and channel count are set before Connect, so they are already in place
    // when the pin sees the input type.
    ASSERT_EQ(S_OK, pin.SetOutputFormat(0x1002, 1)); // codec index 4: up to 8 input channels
    pin.m_nOutChannels = c.nOutChannels;
    ASSERT_EQ(S_OK, harness.Connect({44100, c.nInChannels, c.nBits}));
    std::vector<BYTE> bytes = PcmBytes(c.in, c.nBits);
    bytes.push_back(0x5A); // one byte of a partial frame after the whole ones
    // The buffer comes from new[] because the routine may change the pointer it is given; the test
    // frees whatever pbData points to afterwards with delete[].
    BYTE *pbData = new BYTE[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), pbData);
    int cbData = static_cast<int>(bytes.size());
    const HRESULT hr = c.nOutChannels == 2 ? pin.MonoToStereo(&pbData, &cbData) : pin.StereoToMono(&pbData, &cbData);
    ASSERT_EQ(S_OK, hr);
    const std::vector<BYTE> result(pbData, pbData + cbData);
    delete[] pbData;
    EXPECT_EQ(c.out, PcmSamples(result, c.nBits));
    EXPECT_EQ(c.out.size() * c.nBits / 8, static_cast<size_t>(cbData));
}

// Going to mono keeps the first channel of each frame and mixes nothing: the stereo frame {100000,
// 2} gives 100000, and two six-channel frames holding 1 to 12 give 1 and 7.
INSTANTIATE_TEST_SUITE_P(
    Frames, ChannelConversion,
    ::testing::Values(ChannelCase{"MonoToStereo16", 1, 2, 16, {100, -200}, {100, 100, -200, -200}},
                      ChannelCase{"MonoToStereo24", 1, 2, 24, {100000, -200000}, {100000, 100000, -200000, -200000}},
                      ChannelCase{"StereoToMono16", 2, 1, 16, {1, 2, 3, 4}, {1, 3}},
                      ChannelCase{"StereoToMono24", 2, 1, 24, {100000, 2, -300000, 4}, {100000, -300000}},
                      ChannelCase{"SixToMono16", 6, 1, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 7}},
                      ChannelCase{"SixToMono24", 6, 1, 24, {-1, 2, 3, 4, 5, 6, 70000, 8, 9, 10, 11, 12}, {-1, 70000}}),
    CaseName());

} // namespace
