#include "host/input/channel_position.h"

#include <array>
#include <cstddef>

std::vector<EChannelPosition> WaveChannelOrder(int nChannels)
{
    using P = EChannelPosition;
    switch (nChannels) {
    case 1:
        return {P::Mono};
    case 2:
        return {P::FrontLeft, P::FrontRight};
    case 3:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre};
    case 4:
        return {P::FrontLeft, P::FrontRight, P::BackLeft, P::BackRight};
    case 5:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::BackLeft, P::BackRight};
    case 6:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency, P::BackLeft, P::BackRight};
    case 7:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency, P::BackCentre, P::SideLeft,
                P::SideRight};
    case 8:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency,
                P::BackLeft,  P::BackRight,  P::SideLeft,    P::SideRight};
    default:
        return std::vector<EChannelPosition>(static_cast<std::size_t>(nChannels > 0 ? nChannels : 0), P::Unknown);
    }
}

std::string ChannelLayoutText(const std::vector<EChannelPosition> &positions)
{
    // In the order of EChannelPosition.
    constexpr std::array<const char *, 20> kNames = {"mono", "FL",  "FR",  "FC",  "LFE", "BL",  "BR",
                                                     "FLC",  "FRC", "BC",  "SL",  "SR",  "TC",  "TFL",
                                                     "TFC",  "TFR", "TBL", "TBC", "TBR", "?"};
    std::string text;
    for (const EChannelPosition position : positions) {
        text += (text.empty() ? "" : " ") + std::string(kNames[static_cast<size_t>(position)]);
    }
    return text;
}
