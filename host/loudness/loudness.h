// The EBU R 128 figures of one programme: a file, a conversion's output, or
// an album of files played together.
#pragma once

#include <cmath>

struct CLoudness {
    // Integrated loudness in LUFS; -infinity when nothing rises above the
    // -70 LUFS gate (silence, or less than one 400 ms block).
    double dIntegratedLufs = -HUGE_VAL;
    double dRangeLu = 0.0;
    // Peaks as linear amplitudes over every channel, full scale 1.0.
    double dTruePeak = 0.0;
    double dSamplePeak = 0.0;

    bool HasLoudness() const { return std::isfinite(dIntegratedLufs); }
    double TruePeakDbtp() const { return AmplitudeDb(dTruePeak); }
    double SamplePeakDbfs() const { return AmplitudeDb(dSamplePeak); }

    // 20 log10 of an amplitude; -infinity for 0.
    static double AmplitudeDb(double dAmplitude) { return 20.0 * std::log10(dAmplitude); }
};
