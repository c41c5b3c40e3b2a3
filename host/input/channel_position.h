// Speaker positions of input channels, and the WAVE order used when the
// container gives no channel map.
#pragma once

#include <string>
#include <vector>

enum class EChannelPosition {
    Mono,
    FrontLeft,
    FrontRight,
    FrontCentre,
    LowFrequency,
    BackLeft,
    BackRight,
    FrontLeftOfCentre,
    FrontRightOfCentre,
    BackCentre,
    SideLeft,
    SideRight,
    TopCentre,
    TopFrontLeft,
    TopFrontCentre,
    TopFrontRight,
    TopBackLeft,
    TopBackCentre,
    TopBackRight,
    Unknown,
};

// The positions WAVE files imply for nChannels channels without a channel mask.
std::vector<EChannelPosition> WaveChannelOrder(int nChannels);

// The positions as a user reads them: "mono", "FL FR", "FL FR FC LFE BL BR".
std::string ChannelLayoutText(const std::vector<EChannelPosition> &positions);
