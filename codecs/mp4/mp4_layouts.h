// The channel layouts of the MP4 codecs (AAC's channel configurations, ALAC's
// own), apart from the core so that code choosing a layout before any file
// exists needs none of FFmpeg.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/mp4/mp4_settings.h"

// The codec's layout for nChannels of dwMask's layout (0: the usual one of
// the count), and into pOrder (kMaxCoreChannels entries) which input channel
// each of its channels takes; 0 when it has none. A side pair stands in for a
// back pair.
uint32_t MapMp4Layout(Mp4Codec eCodec, uint32_t nChannels, uint32_t dwMask, uint8_t *pOrder);
// Whether the codec stores nChannels of dwMask's layout.
bool Mp4HoldsLayout(Mp4Codec eCodec, uint32_t nChannels, uint32_t dwMask);
// The layout the codec stores for the count (a WAVE mask); 0: none.
uint32_t Mp4LayoutOfCount(Mp4Codec eCodec, uint32_t nChannels);
// "FC; FL FR; ...": every layout the codec stores.
std::string Mp4LayoutsText(Mp4Codec eCodec);
