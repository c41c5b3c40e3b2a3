// The loudness figures tags carry, derived from a measurement: ReplayGain 2.0
// (gain to -18 LUFS, linear peak, reference loudness) and the R128 gains of
// Opus files (Q7.8 decibels to -23 LUFS). A measurement without loudness
// (silence) has no gain: those functions give nothing, and no tag is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr double kReplayGainReferenceLufs = -18.0;
constexpr double kR128ReferenceLufs = -23.0;

// The gain that brings the loudness to -18 LUFS, in dB.
std::optional<double> ReplayGainDb(double dIntegratedLufs);

// A gain as its tag text: two decimals and " dB" ("-6.50 dB", "2.25 dB").
std::string ReplayGainText(double dGainDb);

// A linear peak as its tag text: six decimals ("0.988553").
std::string ReplayGainPeakText(double dPeak);

// The reference loudness tag: "-18.00 LUFS".
std::string ReplayGainReferenceText();

// The gain to -23 LUFS in 1/256 dB, rounded and held within 16 bits.
std::optional<int16_t> R128GainQ78(double dIntegratedLufs);
