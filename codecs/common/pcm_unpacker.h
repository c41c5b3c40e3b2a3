// CPcmUnpacker: turns the interleaved little-endian PCM a core receives (16
// or 24 bits, 1 to 8 channels) into the samples its codec takes: floats in
// [-1, 1), or integers left-justified in 32 bits, or 16-bit integers (16-bit
// input only), interleaved or in planes, with the channels in the codec's
// order. Blocks need not end on a frame: the bytes of a split frame are kept
// for the next block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/common/pcm_format.h"

class CPcmUnpacker {
public:
    // pOrder[c]: the input channel that output channel c takes (nChannels entries); null keeps the order.
    void SetFormat(uint32_t nBits, uint32_t nChannels, const uint8_t *pOrder = nullptr);
    // The next block of bytes; what the previous one left is taken first.
    void Feed(const uint8_t *pb, size_t cb);
    // Up to nMax frames; returns the frames converted. T: float, int32_t or int16_t.
    template <class T>
    uint32_t TakeInterleaved(T *pFrames, uint32_t nMax);
    template <class T>
    uint32_t TakePlanar(T *const *ppPlanes, uint32_t nMax);
    // Once no whole frame is left: keeps the bytes of a split frame for the next block.
    void KeepRest();
    // Whole frames left in the fed block.
    size_t FramesLeft() const { return (m_cbCarry + m_cbInput) / FrameBytes(); }
    // Frames converted since SetFormat.
    uint64_t FramesTaken() const { return m_nFramesTaken; }
    uint32_t Channels() const { return m_nChannels; }

private:
    uint32_t FrameBytes() const { return m_cbSample * m_nChannels; }
    template <class TPut>
    uint32_t Take(uint32_t nMax, TPut put);
    template <class T, uint32_t kBytes, class TStore>
    uint32_t TakeConverted(uint32_t nMax, TStore store);
    const uint8_t *CompleteCarry();

    uint32_t m_cbSample = 2;
    uint32_t m_nChannels = 2;
    uint32_t m_acbOffsets[kMaxCoreChannels] = {0, 2};
    uint8_t m_abCarry[3 * kMaxCoreChannels] = {};
    uint32_t m_cbCarry = 0;
    const uint8_t *m_pbInput = nullptr;
    size_t m_cbInput = 0;
    uint64_t m_nFramesTaken = 0;
};
