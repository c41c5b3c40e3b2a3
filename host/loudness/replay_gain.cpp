/*
 * Turns loudness and peak figures into gains and tag texts, with no gain for a loudness that is
 * not finite.
 */
#include "host/loudness/replay_gain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Two decimals; a value that rounds to zero is written without a sign.
std::string TwoDecimals(double dValue)
{
    // Rounding comes before the zero test: -0.004 rounds to -0.0, which equals 0.0 and so prints
    // as "0.00" instead of "-0.00".
    const double dRounded = std::round(dValue * 100.0) / 100.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", dRounded == 0.0 ? 0.0 : dRounded);
    return text;
}

} // namespace

std::optional<double> ReplayGainDb(double dIntegratedLufs)
{
    if (!std::isfinite(dIntegratedLufs)) {
        return std::nullopt;
    }
    return kReplayGainReferenceLufs - dIntegratedLufs;
}

std::string ReplayGainText(double dGainDb) { return TwoDecimals(dGainDb) + " dB"; }

std::string ReplayGainPeakText(double dPeak)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", dPeak);
    return text;
}

std::string ReplayGainReferenceText() { return TwoDecimals(kReplayGainReferenceLufs) + " LUFS"; }

std::optional<int16_t> R128GainQ78(double dIntegratedLufs)
{
    if (!std::isfinite(dIntegratedLufs)) {
        return std::nullopt;
    }
    // A loudness of -18 LUFS gives (-23 + 18) * 256 = -1280, which is -5 dB. The clamp must
    // precede the cast, as converting a double outside the range of int16_t is undefined.
    const double dQ78 = std::round((kR128ReferenceLufs - dIntegratedLufs) * 256.0);
    return static_cast<int16_t>(std::clamp(dQ78, -32768.0, 32767.0));
}
