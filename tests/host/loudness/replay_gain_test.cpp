// The tag figures of a measurement: ReplayGain 2.0 gain and peak texts, the
// reference loudness, and the R128 Q7.8 gain held within 16 bits.
#include "host/loudness/replay_gain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/case_name.h"

namespace {

struct CGainCase {
    const char *pszName;
    double dIntegratedLufs;
    const char *pszGain;
    int nR128;
};

// The gain is -18 minus the loudness, and the R128 figure is (-23 minus the loudness) times 256,
// rounded. For -11.5 that gives -6.50 dB and -11.5 * 256 = -2944. At -200 the product is 177 * 256
// = 45312, past int16_t, so 32767 is expected.
const CGainCase kGainCases[] = {
    {"Loud", -11.5, "-6.50 dB", -2944},
    {"AtTheReference", -18.0, "0.00 dB", -1280},
    {"Quiet", -20.25, "2.25 dB", -704},
    {"AtTheR128Reference", -23.0, "5.00 dB", 0},
    {"NoSignOnAHairBelowZero", -17.996, "0.00 dB", -1281},
    {"NoSignOnAHairAboveZero", -18.004, "0.00 dB", -1279},
    {"HalfStepOfQ78RoundsAwayFromZero", -23.0 - 0.5 / 256.0, "5.00 dB", 1},
    {"VeryQuietStaysWithin16Bits", -200.0, "182.00 dB", 32767},
    {"VeryLoudStaysWithin16Bits", 120.0, "-138.00 dB", -32768},
};

class ReplayGainFigures : public ::testing::TestWithParam<CGainCase> {};

TEST_P(ReplayGainFigures, GainTextAndR128Gain)
{
    const CGainCase &c = GetParam();
    // The fatal assertion has to come before the dereference, because an unmeasurable loudness
    // gives an empty optional.
    const std::optional<double> gain = ReplayGainDb(c.dIntegratedLufs);
    ASSERT_TRUE(gain.has_value());
    EXPECT_EQ(ReplayGainText(*gain), c.pszGain);
    EXPECT_EQ(R128GainQ78(c.dIntegratedLufs), std::optional<int16_t>(static_cast<int16_t>(c.nR128)));
}

INSTANTIATE_TEST_SUITE_P(Loudness, ReplayGainFigures, ::testing::ValuesIn(kGainCases), CaseName());

TEST(ReplayGain, SilenceHasNoGain)
{
    // Minus infinity is the loudness of digital silence, the logarithm of zero energy, and no
    // finite gain can be derived from it.
    EXPECT_FALSE(ReplayGainDb(-HUGE_VAL).has_value());
    EXPECT_FALSE(R128GainQ78(-HUGE_VAL).has_value());
    EXPECT_FALSE(ReplayGainDb(std::nan("")).has_value());
}

TEST(ReplayGain, PeakAndReferenceTexts)
{
    EXPECT_EQ(ReplayGainPeakText(0.988553), "0.988553");
    EXPECT_EQ(ReplayGainPeakText(1.0), "1.000000");
    // Peaks above full scale are printed as they are, not clamped to 1, and rounded to six
    // decimals.
    EXPECT_EQ(ReplayGainPeakText(1.41253754), "1.412538");
    EXPECT_EQ(ReplayGainPeakText(0.0), "0.000000");
    EXPECT_EQ(ReplayGainReferenceText(), "-18.00 LUFS");
}

} // namespace
