// The meter on its own: every sample layout gives the same figures, channels
// are weighted by their positions, meters measure together as one programme,
// and what cannot be measured is refused.
#include "host/loudness/loudness_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using P = EChannelPosition;

// At 48000 Hz a 1 kHz tone takes exactly 48 samples a period, so a sample falls on each crest (i =
// 12 gives sin(pi/2) = 1). That is why the sample peak can be expected to equal the amplitude
// almost exactly.
constexpr int kRate = 48000;
// Three seconds, 144000 frames: long enough for one full 3 s short-term window, which the loudness
// range is built from, besides the 400 ms blocks of the integrated loudness.
constexpr size_t kFrames = 3 * kRate;

// A 1 kHz sine of the amplitude in the listed channel (-1: in every channel), silence elsewhere.
std::vector<float> Sine(size_t nChannels, double dAmplitude, int nChannel = -1)
{
    // Samples are interleaved, and the zero fill is what leaves the unlisted channels silent,
    // since the loop writes only the chosen ones.
    std::vector<float> samples(kFrames * nChannels, 0.0f);
    for (size_t i = 0; i < kFrames; ++i) {
        const auto fValue =
            static_cast<float>(dAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kRate));
        for (size_t c = 0; c < nChannels; ++c) {
            if (nChannel < 0 || c == static_cast<size_t>(nChannel)) {
                samples[i * nChannels + c] = fValue;
            }
        }
    }
    return samples;
}

CLoudness Measure(const std::vector<EChannelPosition> &positions, const std::vector<float> &samples)
{
    CLoudnessMeter meter;
    // EXPECT and not ASSERT, because a function that returns a value cannot use gtest's ASSERT
    // macros. A refused Start is recorded as a failure and the measurement still goes on.
    EXPECT_TRUE(meter.Start(kRate, positions, EMeterSamples::Float)) << meter.Error();
    // Add counts frames, not samples: 288000 floats in two channels are 144000 frames. The
    // positions must not be empty, or this divides by zero.
    meter.Add(samples.data(), samples.size() / positions.size());
    return meter.Result();
}

// Little-endian packed integers of cbSample bytes, as the converter writes them.
std::vector<unsigned char> Packed(const std::vector<float> &samples, size_t cbSample)
{
    // Full scale is 2^(bits - 1): 32768 for 2 bytes, 8388608 for 3. Samples must stay below +1.0,
    // which would become 32768 and wrap to -32768 in two bytes.
    const double dScale = std::ldexp(1.0, static_cast<int>(8 * cbSample) - 1);
    std::vector<unsigned char> bytes;
    for (const float fSample : samples) {
        // Going through int32_t keeps the two's complement of negative values, and the unsigned
        // type makes the shifts plain: -0.1 in 16 bits rounds to -3277, which is 0xF333 and is
        // written as 33 F3.
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(std::lround(fSample * dScale)));
        for (size_t b = 0; b < cbSample; ++b) {
            bytes.push_back(static_cast<unsigned char>(value >> (8 * b)));
        }
    }
    return bytes;
}

struct CLayoutCase {
    const char *pszName;
    EMeterSamples samples;
};

class MeterSampleLayout : public ::testing::TestWithParam<CLayoutCase> {};

// Fed in uneven pieces, across the meter's own chunk of 4096 frames.
TEST_P(MeterSampleLayout, GivesTheFiguresOfTheSignal)
{
    // Each channel has a mean square of 0.005, and the two sum to 0.01, which is -20 dB. At 1 kHz
    // the gain of the K-weighting filter cancels the constant offset in the loudness formula.
    const std::vector<float> sine = Sine(2, 0.1); // -20 dBFS in both channels: -20 LUFS
    std::vector<unsigned char> bytes;
    switch (GetParam().samples) {
    case EMeterSamples::Int16: bytes = Packed(sine, 2); break;
    case EMeterSamples::Int24: bytes = Packed(sine, 3); break;
    // Int32 is copied in the machine's own byte order, as Float is below, whereas Packed spells
    // out little-endian bytes.
    case EMeterSamples::Int32:
        for (const float fSample : sine) {
            const auto value = static_cast<int32_t>(std::lround(fSample * 2147483648.0));
            const auto *p = reinterpret_cast<const unsigned char *>(&value);
            bytes.insert(bytes.end(), p, p + sizeof value);
        }
        break;
    case EMeterSamples::Float: {
        const auto *p = reinterpret_cast<const unsigned char *>(sine.data());
        bytes.assign(p, p + sine.size() * sizeof(float));
        break;
    }
    }
    CLoudnessMeter meter;
    ASSERT_TRUE(meter.Start(kRate, WaveChannelOrder(2), GetParam().samples)) << meter.Error();
    // The frame size comes from the buffer itself, so the loop below serves every layout: Int24
    // has 864000 bytes for 144000 frames, 6 bytes each.
    const size_t cbFrame = bytes.size() / kFrames;
    size_t nDone = 0;
    // The first two pieces fill one chunk of 4096 exactly, the third is one frame over a chunk,
    // and the fourth spans more than two. The last is cut by std::min to what is left: 144000 -
    // 18193 = 125807 frames.
    for (const size_t nPiece : {size_t{1}, size_t{4095}, size_t{4097}, size_t{10000}, kFrames}) {
        const size_t nTake = std::min(nPiece, kFrames - nDone);
        meter.Add(bytes.data() + nDone * cbFrame, nTake);
        nDone += nTake;
    }
    const CLoudness loudness = meter.Result();
    EXPECT_NEAR(loudness.dIntegratedLufs, -20.0, 0.05);
    EXPECT_NEAR(loudness.dRangeLu, 0.0, 0.05);
    EXPECT_NEAR(loudness.SamplePeakDbfs(), -20.0, 0.01);
    // The true peak gets more tolerance than the sample peak because it is estimated between the
    // samples by interpolation.
    EXPECT_NEAR(loudness.TruePeakDbtp(), -20.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Loudness, MeterSampleLayout,
                         ::testing::Values(CLayoutCase{"Int16", EMeterSamples::Int16},
                                           CLayoutCase{"Int24", EMeterSamples::Int24},
                                           CLayoutCase{"Int32", EMeterSamples::Int32},
                                           CLayoutCase{"Float", EMeterSamples::Float}),
                         CaseName());

struct CWeightCase {
    const char *pszName;
    EChannelPosition position;
    // Surround channels weigh 1.41 in ITU-R BS.1770, and 10 * log10(1.41) is 1.4922 dB; a weight
    // of 1 gives 0 dB.
    double dOverFrontDb; // -infinity: not counted
};

const CWeightCase kWeightCases[] = {
    {"FrontRight", P::FrontRight, 0.0},
    {"FrontCentre", P::FrontCentre, 0.0},
    {"Mono", P::Mono, 0.0},
    {"LowFrequency", P::LowFrequency, -HUGE_VAL},
    {"BackLeft", P::BackLeft, 1.4922},
    {"BackRight", P::BackRight, 1.4922},
    {"SideLeft", P::SideLeft, 1.4922},
    {"SideRight", P::SideRight, 1.4922},
    {"BackCentre", P::BackCentre, 0.0},
    {"TopFrontLeft", P::TopFrontLeft, 0.0},
    {"Unknown", P::Unknown, 0.0},
};

class MeterChannelWeight : public ::testing::TestWithParam<CWeightCase> {};

// The same tone in the second channel of {front left, position}, against it in the front left.
TEST_P(MeterChannelWeight, FollowsThePosition)
{
    const CWeightCase &c = GetParam();
    // Both runs use the same layout and move only the tone, so the difference is the weight alone.
    // One channel at 0.5 measures about -9.03 LUFS in the front left, and about -7.54 when it is
    // in a surround.
    const CLoudness front = Measure({P::FrontLeft, c.position}, Sine(2, 0.5, 0));
    const CLoudness other = Measure({P::FrontLeft, c.position}, Sine(2, 0.5, 1));
    // An uncounted channel leaves nothing to measure, and a difference of infinities cannot be
    // compared by EXPECT_NEAR, so this case asks only that there be no loudness.
    if (std::isinf(c.dOverFrontDb)) {
        EXPECT_FALSE(other.HasLoudness()) << other.dIntegratedLufs;
    } else {
        EXPECT_NEAR(other.dIntegratedLufs - front.dIntegratedLufs, c.dOverFrontDb, 0.01);
    }
    // Peaks are over every channel, counted for loudness or not.
    EXPECT_NEAR(other.SamplePeakDbfs(), front.SamplePeakDbfs(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Loudness, MeterChannelWeight, ::testing::ValuesIn(kWeightCases), CaseName());

TEST(LoudnessMeter, MetersTogetherAreOneProgramme)
{
    const std::vector<float> loud = Sine(2, 0.1);   // -20 LUFS
    const std::vector<float> quiet = Sine(2, 0.01); // -40 LUFS
    const std::vector<float> louder = Sine(2, 0.2); // -14 LUFS
    CLoudnessMeter a;
    CLoudnessMeter b;
    CLoudnessMeter neverStarted;
    ASSERT_TRUE(a.Start(kRate, WaveChannelOrder(2), EMeterSamples::Float));
    ASSERT_TRUE(b.Start(kRate, WaveChannelOrder(2), EMeterSamples::Float));
    a.Add(loud.data(), kFrames);
    b.Add(louder.data(), kFrames);
    // A meter that was never started may be in the list and must change nothing; the expected
    // figures below come from a and b alone.
    const CLoudness together = CLoudnessMeter::Together({&a, &b, &neverStarted});
    // Equal lengths above the gates: the mean of their energies.
    const double dExpected = 10.0 * std::log10((std::pow(10.0, -2.0) + std::pow(10.0, -1.4)) / 2.0);
    // About -16.04 LUFS: energies are averaged (0.01 and 0.0398), not decibels, which would give
    // -17.
    EXPECT_NEAR(together.dIntegratedLufs, dExpected, 0.05);
    // Each programme is steady, so only two levels occur, and they lie 20 * log10(2) = 6.02 dB
    // apart.
    EXPECT_NEAR(together.dRangeLu, 6.0, 0.1);
    // The peak of the whole is the larger of the two, exactly. Result() is called here on meters
    // that Together has already read, so reading must not use them up.
    EXPECT_DOUBLE_EQ(together.dSamplePeak, std::max(a.Result().dSamplePeak, b.Result().dSamplePeak));
    EXPECT_DOUBLE_EQ(together.dTruePeak, std::max(a.Result().dTruePeak, b.Result().dTruePeak));

    // A quiet programme below the relative gate of the loud one does not lower it.
    CLoudnessMeter c;
    ASSERT_TRUE(c.Start(kRate, WaveChannelOrder(2), EMeterSamples::Float));
    c.Add(quiet.data(), kFrames);
    // Ungated, the two would average to about -22.97 LUFS. The relative gate lies 10 LU below
    // that, so the blocks at -40 fall out entirely, hence the tolerance of 1e-9.
    EXPECT_NEAR(CLoudnessMeter::Together({&a, &c}).dIntegratedLufs, a.Result().dIntegratedLufs, 1e-9);
}

TEST(LoudnessMeter, RefusesWhatItCannotMeasure)
{
    CLoudnessMeter meter;
    // One meter takes all the calls: each refusal replaces the error text, and a refused Start
    // does not prevent a later good one.
    EXPECT_FALSE(meter.Start(kRate, {}, EMeterSamples::Int16));
    EXPECT_EQ(meter.Error(), "cannot measure the loudness of 0 channels: 1 to 8 channels can be measured");
    EXPECT_FALSE(meter.Start(kRate, std::vector<EChannelPosition>(9, P::Unknown), EMeterSamples::Int16));
    EXPECT_EQ(meter.Error(), "cannot measure the loudness of 9 channels: 1 to 8 channels can be measured");
    EXPECT_FALSE(meter.Start(0, WaveChannelOrder(2), EMeterSamples::Int16));
    EXPECT_EQ(meter.Error(), "cannot measure the loudness of audio at 0 Hz");
    // Eight channels is the upper limit and is accepted, where nine was refused above.
    EXPECT_TRUE(meter.Start(kRate, WaveChannelOrder(8), EMeterSamples::Int24)) << meter.Error();
    // Result() may be called on a started meter that has been given no audio; it then reports no
    // loudness.
    EXPECT_FALSE(meter.Result().HasLoudness());
}

} // namespace
