// The mixing matrix from the input's channels to the delivered ones: stereo to
// mono averages (or keeps the first channel), mono to stereo doubles, and 3 to 8
// channels fold down to stereo or mono with the standard coefficients (centre
// and surrounds at -3 dB, the low-frequency channel dropped).
#pragma once

#include <optional>
#include <vector>

#include "host/input/channel_position.h"

enum class EChannelMix { Average, First };

struct CChannelMatrix {
    int nIn = 0;
    int nOut = 0;
    std::vector<float> coefficients; // nOut rows of nIn, row-major
    // Every output is one input channel unchanged (a copy, no new sample values).
    bool bSelection = false;
};

// The matrix, or nothing for a pair the host does not mix (such as 2 to 6).
std::optional<CChannelMatrix> MakeChannelMatrix(const std::vector<EChannelPosition> &positions, int nOut,
                                                EChannelMix mix);
