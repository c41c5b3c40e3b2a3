/*
 * Works out which input channel feeds each channel of a codec's own order. Input channels are
 * taken to lie in ascending order of their speaker bits, so a speaker's position follows from the
 * mask alone. MapChannels does the matching for an explicit list of speakers; MapChannelsToMask
 * and VorbisChannelOrder supply that list from a mask or from the Vorbis table. On failure,
 * VorbisChannelOrder returns a message for the user, and an empty string means success.
 */
#include "codecs/common/channel_map.h"

#include <bit>

namespace {

// The speaker that stands in for dwSpeaker: side for back and back for side.
uint32_t StandIn(uint32_t dwSpeaker)
{
    switch (dwSpeaker) {
    case kSpeakerBL: return kSpeakerSL;
    case kSpeakerBR: return kSpeakerSR;
    case kSpeakerSL: return kSpeakerBL;
    case kSpeakerSR: return kSpeakerBR;
    default: return 0;
    }
}

// The input channel of dwSpeaker, or -1.
int ChannelOf(uint32_t dwInputMask, uint32_t dwSpeaker)
{
    if (dwSpeaker == 0 || (dwInputMask & dwSpeaker) == 0) {
        return -1;
    }
    // Counts the input speakers below this one: in mask 1011 (binary), speaker 1000 has two below
    // it and is channel 2. This needs dwSpeaker to be a single bit.
    return std::popcount(dwInputMask & (dwSpeaker - 1));
}

// Row n - 1 holds the order for n channels; entries past the n-th are zero.
constexpr uint32_t kVorbisOrders[kMaxCoreChannels][kMaxCoreChannels] = {
    {kSpeakerFC},
    {kSpeakerFL, kSpeakerFR},
    {kSpeakerFL, kSpeakerFC, kSpeakerFR},
    {kSpeakerFL, kSpeakerFR, kSpeakerBL, kSpeakerBR},
    {kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerBL, kSpeakerBR},
    {kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerBL, kSpeakerBR, kSpeakerLFE},
    {kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerSL, kSpeakerSR, kSpeakerBC, kSpeakerLFE},
    {kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerSL, kSpeakerSR, kSpeakerBL, kSpeakerBR, kSpeakerLFE},
};

} // namespace

bool MapChannels(uint32_t dwInputMask, const uint32_t *pdwTargets, uint32_t nChannels, uint8_t *pOrder)
{
    uint32_t dwTargetMask = 0;
    for (uint32_t c = 0; c < nChannels; ++c) {
        dwTargetMask |= pdwTargets[c];
    }
    uint32_t dwUsed = 0;
    for (uint32_t c = 0; c < nChannels; ++c) {
        uint32_t dwSpeaker = pdwTargets[c];
        if ((dwInputMask & dwSpeaker) == 0 && (dwTargetMask & StandIn(dwSpeaker)) == 0) {
            dwSpeaker = StandIn(dwSpeaker);
        }
        const int nChannel = ChannelOf(dwInputMask, dwSpeaker);
        if (nChannel < 0 || (dwUsed & dwSpeaker) != 0) {
            return false;
        }
        dwUsed |= dwSpeaker;
        pOrder[c] = static_cast<uint8_t>(nChannel);
    }
    // Each input speaker must have been used, or a channel would be dropped silently. When the
    // result is false, pOrder may be partly filled.
    return dwUsed == dwInputMask;
}

bool MapChannelsToMask(uint32_t dwInputMask, uint32_t dwTargetMask, uint32_t nChannels, uint8_t *pOrder)
{
    uint32_t adwTargets[32] = {};
    uint32_t n = 0;
    // Takes the lowest set bit and then clears it, so the targets come out in ascending order:
    // 1100 (binary) gives 0100, then 1000.
    for (uint32_t dwRest = dwTargetMask; dwRest != 0 && n < 32; dwRest &= dwRest - 1) {
        adwTargets[n++] = dwRest & (~dwRest + 1);
    }
    return n == nChannels && MapChannels(dwInputMask, adwTargets, nChannels, pOrder);
}

std::string VorbisChannelOrder(const CPcmFormat &format, const char *pszCodec, uint8_t *pOrder)
{
    const uint32_t nChannels = format.nChannels;
    // nChannels must be 1 to kMaxCoreChannels here; the function does not check it.
    const uint32_t *pdwTargets = kVorbisOrders[nChannels - 1];
    // Mono and stereo keep their input order, whatever the mask says.
    if (nChannels <= 2) {
        for (uint32_t c = 0; c < nChannels; ++c) {
            pOrder[c] = static_cast<uint8_t>(c);
        }
        return {};
    }
    if (MapChannels(ChannelMaskOf(format), pdwTargets, nChannels, pOrder)) {
        return {};
    }
    uint32_t dwTaken = 0;
    for (uint32_t c = 0; c < nChannels; ++c) {
        dwTaken |= pdwTargets[c];
    }
    return LayoutProblem(pszCodec, ChannelMaskOf(format), nChannels, SpeakerNames(dwTaken));
}

bool VorbisOrderHolds(uint32_t nChannels, uint32_t dwMask)
{
    uint8_t abOrder[kMaxCoreChannels] = {};
    const CPcmFormat format{44100, nChannels, 16, dwMask};
    // The range test comes first because VorbisChannelOrder indexes its table with the channel
    // count.
    return nChannels >= 1 && nChannels <= kMaxCoreChannels && VorbisChannelOrder(format, "", abOrder).empty();
}

std::string LayoutProblem(const char *pszCodec, uint32_t dwInputMask, uint32_t nChannels, const std::string &taken)
{
    return std::string(pszCodec) + " cannot store the channel layout " + SpeakerNames(dwInputMask) + " (" +
           MaskText(dwInputMask) + "); for " + std::to_string(nChannels) + " channels it takes " + taken;
}
