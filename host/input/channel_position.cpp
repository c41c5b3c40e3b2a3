/*
 * Translates between channel counts, speaker positions, display text and the WAVE speaker mask.
 * WaveChannelOrder supplies positions when only a count is known; the other two functions turn a
 * position list into text or a mask. The lists for two to eight channels ascend in speaker-bit
 * order, so WaveChannelMask accepts each of them: six channels give 0x3F.
 */
#include "host/input/channel_position.h"

#include <array>
#include <cstddef>

std::vector<EChannelPosition> WaveChannelOrder(int nChannels)
{
    using P = EChannelPosition;
    switch (nChannels) {
    case 1: return {P::Mono};
    case 2: return {P::FrontLeft, P::FrontRight};
    case 3: return {P::FrontLeft, P::FrontRight, P::FrontCentre};
    case 4: return {P::FrontLeft, P::FrontRight, P::BackLeft, P::BackRight};
    case 5: return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::BackLeft, P::BackRight};
    case 6: return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency, P::BackLeft, P::BackRight};
    case 7:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency, P::BackCentre, P::SideLeft, P::SideRight};
    case 8:
        return {P::FrontLeft, P::FrontRight, P::FrontCentre, P::LowFrequency,
                P::BackLeft,  P::BackRight,  P::SideLeft,    P::SideRight};
    // Nine channels give nine Unknown entries, for which WaveChannelMask returns 0. Zero or a
    // negative count gives an empty list; the clamp comes before the cast, which would turn -1
    // into a huge size.
    default: return std::vector<EChannelPosition>(static_cast<std::size_t>(nChannels > 0 ? nChannels : 0), P::Unknown);
    }
}

std::string ChannelLayoutText(const std::vector<EChannelPosition> &positions)
{
    // In the order of EChannelPosition.
    constexpr std::array<const char *, 20> kNames = {"mono", "FL", "FR", "FC",  "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                                     "SL",   "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR", "?"};
    std::string text;
    for (const EChannelPosition position : positions) {
        text += (text.empty() ? "" : " ") + std::string(kNames[static_cast<size_t>(position)]);
    }
    return text;
}

namespace {

// The WAVE speaker bit of a position; 0 for none.
uint32_t SpeakerBit(EChannelPosition position)
{
    using P = EChannelPosition;
    switch (position) {
    case P::FrontLeft: return 0x1;
    case P::FrontRight: return 0x2;
    case P::Mono:
    case P::FrontCentre: return 0x4;
    case P::LowFrequency: return 0x8;
    case P::BackLeft: return 0x10;
    case P::BackRight: return 0x20;
    case P::FrontLeftOfCentre: return 0x40;
    case P::FrontRightOfCentre: return 0x80;
    case P::BackCentre: return 0x100;
    case P::SideLeft: return 0x200;
    case P::SideRight: return 0x400;
    case P::TopCentre: return 0x800;
    case P::TopFrontLeft: return 0x1000;
    case P::TopFrontCentre: return 0x2000;
    case P::TopFrontRight: return 0x4000;
    case P::TopBackLeft: return 0x8000;
    case P::TopBackCentre: return 0x10000;
    case P::TopBackRight: return 0x20000;
    case P::Unknown: break;
    }
    return 0;
}

} // namespace

uint32_t WaveChannelMask(const std::vector<EChannelPosition> &positions)
{
    uint32_t mask = 0;
    for (const EChannelPosition position : positions) {
        const uint32_t bit = SpeakerBit(position);
        // Each bit is a single power of two, so it exceeds the mask only when it lies above every
        // bit already set. FL, BL, FC gives 0x1, then 0x11, then 0x4 <= 0x11, so 0. The same test
        // catches a repeated position and Unknown, whose bit is 0. Mono shares the front centre
        // bit and so counts only when alone.
        if (bit <= mask || (position == EChannelPosition::Mono && positions.size() != 1)) {
            return 0;
        }
        mask |= bit;
    }
    return mask;
}
