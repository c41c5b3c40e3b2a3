/*
 * Works out the gain to a target loudness as the smaller of what the target wants and what the
 * peak ceiling leaves room for.
 */
#include "host/loudness/loudness_target.h"

#include <algorithm>
#include <cstdio>

std::optional<CTargetGain> PlanTargetGain(const CLoudness &measured, double dTargetLufs, double dCeilingDbtp)
{
    if (!measured.HasLoudness()) {
        return std::nullopt;
    }
    const double dWantedDb = dTargetLufs - measured.dIntegratedLufs;
    const double dRoomDb = dCeilingDbtp - measured.TruePeakDbtp();
    CTargetGain gain;
    // At -20 LUFS and -3 dBTP, a target of -14 wants 6 dB but a ceiling of -1 leaves 2, so the
    // gain is 2 dB and 4 dB are held.
    gain.dGainDb = std::min(dWantedDb, dRoomDb);
    gain.dHeldDb = dWantedDb - gain.dGainDb;
    return gain;
}

std::string HeldText(const CTargetGain &gain, double dCeilingDbtp)
{
    char text[128];
    std::snprintf(text, sizeof text, "held %.1f dB under the target by the %g dBTP ceiling", gain.dHeldDb,
                  dCeilingDbtp);
    return text;
}
