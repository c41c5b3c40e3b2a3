// Speaker positions of input channels, and the WAVE order used when the
// container gives no channel map.
#pragma once

#include <string>
#include <cstdint>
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
// The WAVE channel mask (WAVEFORMATEXTENSIBLE's dwChannelMask) of the
// positions: one speaker bit per channel, in the order of the bits (a mono
// channel is the centre). 0 when they are no such mask: an unknown position,
// one twice, or an order WAVE cannot hold.
uint32_t WaveChannelMask(const std::vector<EChannelPosition> &positions);
