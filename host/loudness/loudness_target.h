// Plans the gain that brings a measured programme to a loudness target
// without letting its true peak rise above a ceiling.
#pragma once

#include <optional>
#include <string>

#include "host/loudness/loudness.h"

constexpr double kDefaultCeilingDbtp = -1.0;

struct CTargetGain {
    double dGainDb = 0.0; // the gain to apply
    double dHeldDb = 0.0; // how far under the target the ceiling holds the result; 0 when it does not

    // Held by a figure worth telling: at least the 0.1 dB the message shows.
    bool Held() const { return dHeldDb >= 0.05; }
};

// The gain for the target, lowered where the true peak would pass the ceiling.
// Nothing for a measurement without loudness (silence): it has no gain to a target.
std::optional<CTargetGain> PlanTargetGain(const CLoudness &measured, double dTargetLufs,
                                          double dCeilingDbtp = kDefaultCeilingDbtp);

// What the ceiling did, for the user: "held 2.2 dB under the target by the -1 dBTP ceiling".
std::string HeldText(const CTargetGain &gain, double dCeilingDbtp = kDefaultCeilingDbtp);
