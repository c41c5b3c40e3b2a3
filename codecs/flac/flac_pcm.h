// Widening of little-endian interleaved PCM (16 or 24 bits) to the 32-bit
// samples libFLAC takes.
#pragma once

#include <FLAC/ordinals.h>

#include <cstddef>
#include <cstdint>

#include "pcm/pcm_le.h"

inline void WidenPcm(const uint8_t *pb, size_t nSamples, uint32_t cbSample, FLAC__int32 *pSamples)
{
    if (cbSample == 2) {
        for (size_t i = 0; i < nSamples; ++i) {
            pSamples[i] = ReadLe<int16_t>(pb + 2 * i);
        }
    } else {
        for (size_t i = 0; i < nSamples; ++i) {
            pSamples[i] = ReadLe24Of(pb, i, nSamples);
        }
    }
}
