// The gain to a loudness target under a true-peak ceiling: a table of
// measurements, and a loud file whose planned gain, applied by sox, lands on
// the ceiling.
#include "host/loudness/loudness_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "host/loudness/file_loudness.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds a measurement without any audio. Peaks are stored as linear amplitudes, so the dBTP
// figure is converted back: -6 dBTP becomes about 0.501.
CLoudness Measured(double dIntegratedLufs, double dTruePeakDbtp)
{
    CLoudness loudness;
    loudness.dIntegratedLufs = dIntegratedLufs;
    loudness.dTruePeak = std::pow(10.0, dTruePeakDbtp / 20.0);
    loudness.dSamplePeak = loudness.dTruePeak;
    return loudness;
}

struct CTargetCase {
    const char *pszName;
    double dIntegratedLufs;
    double dTruePeakDbtp;
    double dTargetLufs;
    double dCeilingDbtp;
    double dGainDb;
    // Never negative in the table, and dGainDb + dHeldDb is the full way from the measured
    // loudness to the target.
    double dHeldDb;
    const char *pszHeld; // the message, where the ceiling holds
};

// The gain is the smaller of two: target minus loudness, and ceiling minus true peak. In
// LoudHeldUnderMinus8 these are -8 + 10 = 2 and -1 + 0.8 = -0.2, so the gain is -0.2 and 2.2 dB
// are held back. The ceiling can thus turn a file down even when the target asks for more.
const CTargetCase kTargetCases[] = {
    {"QuietBroughtUpWithRoom", -20.0, -10.0, -14.0, -1.0, 6.0, 0.0, nullptr},
    {"LoudTurnedDown", -8.0, -0.1, -14.0, -1.0, -6.0, 0.0, nullptr},
    {"UpToJustTheCeiling", -17.0, -4.0, -14.0, -1.0, 3.0, 0.0, nullptr},
    {"HeldByTooLittleToTell", -17.0, -3.97, -14.0, -1.0, 2.97, 0.03, nullptr},
    {"LoudHeldUnderMinus8", -10.0, -0.8, -8.0, -1.0, -0.2, 2.2, "held 2.2 dB under the target by the -1 dBTP ceiling"},
    {"HeldAndTurnedDownBelowTheTarget", -9.0, 0.5, -9.0, -1.0, -1.5, 1.5,
     "held 1.5 dB under the target by the -1 dBTP ceiling"},
    {"AnotherCeiling", -14.0, -1.5, -14.0, -2.0, -0.5, 0.5, "held 0.5 dB under the target by the -2 dBTP ceiling"},
    {"AFractionalCeiling", -12.0, -2.0, -10.0, -0.5, 1.5, 0.5, "held 0.5 dB under the target by the -0.5 dBTP ceiling"},
};

class TargetGain : public ::testing::TestWithParam<CTargetCase> {};

TEST_P(TargetGain, IsTheTargetUnlessTheCeilingHoldsIt)
{
    const CTargetCase &c = GetParam();
    const std::optional<CTargetGain> gain =
        PlanTargetGain(Measured(c.dIntegratedLufs, c.dTruePeakDbtp), c.dTargetLufs, c.dCeilingDbtp);
    ASSERT_TRUE(gain.has_value());
    EXPECT_NEAR(gain->dGainDb, c.dGainDb, 1e-9);
    EXPECT_NEAR(gain->dHeldDb, c.dHeldDb, 1e-9);
    // Held() is not the same as a nonzero dHeldDb: 0.03 dB is kept in the figure but not reported,
    // while 0.5 dB is.
    EXPECT_EQ(gain->Held(), c.pszHeld != nullptr);
    if (c.pszHeld != nullptr) {
        EXPECT_EQ(HeldText(*gain, c.dCeilingDbtp), c.pszHeld);
    }
}

INSTANTIATE_TEST_SUITE_P(Loudness, TargetGain, ::testing::ValuesIn(kTargetCases), CaseName());

// A default-constructed CLoudness has no loudness to start from, so the answer is an empty
// optional and not a gain of 0.
TEST(TargetGain, SilenceHasNoGainToATarget) { EXPECT_FALSE(PlanTargetGain(CLoudness(), -14.0).has_value()); }

TEST(TargetGain, ALoudFileAtMinus8IsHeldAtTheCeiling)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // The final gain -n -0.2 normalises the sample peak to -0.2 dBFS, already above a -1 dBTP
    // ceiling, and -R makes sox repeat the same noise in every run.
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) +
                           " && sox -R -n -r 44100 -c 2 -b 16 loud.wav synth 10 pinknoise lowpass 10k gain -n -0.2",
                       folder)
                  .nExitCode,
              0);
    CLoudnessMeter meter;
    std::string error;
    ASSERT_TRUE(MeasureFileLoudness(dir.File("loud.wav"), meter, error)) << error;
    const CLoudness loud = meter.Result();
    // No ceiling is passed, so the default applies; the -1.0 expected below relies on it.
    const std::optional<CTargetGain> gain = PlanTargetGain(loud, -8.0);
    ASSERT_TRUE(gain.has_value());
    // Fatal, because the checks that follow mean nothing unless the ceiling decided the gain.
    ASSERT_TRUE(gain->Held()) << loud.dIntegratedLufs << " LUFS, " << loud.TruePeakDbtp() << " dBTP";

    // The gain applied by sox, in float so that nothing is clipped or rounded.
    char gainText[32];
    // Six decimals keep the rounding of the gain below 0.000001 dB, far under the tolerance of
    // 0.01.
    std::snprintf(gainText, sizeof gainText, "%.6f", gain->dGainDb);
    ASSERT_EQ(
        RunShell("cd " + ShellQuote(folder) + " && sox loud.wav -e floating-point -b 32 applied.wav gain " + gainText,
                 folder)
            .nExitCode,
        0);
    CLoudnessMeter applied;
    ASSERT_TRUE(MeasureFileLoudness(dir.File("applied.wav"), applied, error)) << error;
    // A plain gain moves peak and loudness by the same number of decibels. A file at -11 LUFS and
    // 0 dBTP would get -1 dB with 4 held: peak -1, loudness -12, which is -8 - 4.
    EXPECT_NEAR(applied.Result().TruePeakDbtp(), -1.0, 0.01);
    EXPECT_NEAR(applied.Result().dIntegratedLufs, -8.0 - gain->dHeldDb, 0.01);
}

} // namespace
