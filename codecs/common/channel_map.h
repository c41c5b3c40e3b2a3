// Channel layouts: which input channel (WAVE order) each channel of a codec's
// layout takes. A side pair stands in for a back pair, and the reverse, when
// the codec's layout has only one of the two (5.1 with side or back
// surrounds is the same 5.1 to every codec here).
#pragma once

#include <cstdint>
#include <string>

#include "codecs/common/pcm_format.h"

// Speaker bits of WAVE_FORMAT_EXTENSIBLE's channel mask.
enum : uint32_t {
    kSpeakerFL = 0x1,
    kSpeakerFR = 0x2,
    kSpeakerFC = 0x4,
    kSpeakerLFE = 0x8,
    kSpeakerBL = 0x10,
    kSpeakerBR = 0x20,
    kSpeakerFLC = 0x40,
    kSpeakerFRC = 0x80,
    kSpeakerBC = 0x100,
    kSpeakerSL = 0x200,
    kSpeakerSR = 0x400,
};

// pdwTargets: the codec's speakers in its own order (nChannels of them).
// Fills pOrder[c] with the input channel that carries target c; false when
// the input's layout is another one.
bool MapChannels(uint32_t dwInputMask, const uint32_t *pdwTargets, uint32_t nChannels, uint8_t *pOrder);
// The same, with the targets in WAVE order (the bits of dwTargetMask).
bool MapChannelsToMask(uint32_t dwInputMask, uint32_t dwTargetMask, uint32_t nChannels, uint8_t *pOrder);

// The order of the Vorbis channel mapping (also Opus's mapping family 1):
// mono; L R; L C R; FL FR BL BR; FL C FR BL BR; FL C FR BL BR LFE;
// FL C FR SL SR BC LFE; FL C FR SL SR BL BR LFE. Mono and stereo take any
// mask. Empty when the format maps onto it, otherwise the problem in words,
// which names pszCodec.
std::string VorbisChannelOrder(const CPcmFormat &format, const char *pszCodec, uint8_t *pOrder);
// Whether the Vorbis order holds nChannels (1 to 8) of dwMask's layout; 0: the usual one.
bool VorbisOrderHolds(uint32_t nChannels, uint32_t dwMask);
// "Vorbis cannot store the layout FL FR FC BC (0x107); for 4 channels it takes FL FR BL BR"
std::string LayoutProblem(const char *pszCodec, uint32_t dwInputMask, uint32_t nChannels, const std::string &taken);
