// CPcmUnpacker: turns the interleaved little-endian stereo PCM that Encode
// receives (16 or 24 bits) into float samples in [-1, 1). Blocks need not end
// on a frame: the bytes of a split frame are kept for the next block.
#pragma once

#include <qrt/wintypes.h>

#include <cstddef>

class CPcmUnpacker {
public:
    static constexpr UINT kChannels = 2;

    void SetWidth(UINT nBits) { m_cbSample = nBits / 8; }
    // The next block of bytes; what the previous one left is taken first.
    void Feed(const BYTE *pb, size_t cb);
    // Up to nMax frames into two planes, or interleaved; returns the frames converted.
    UINT TakePlanar(float *pLeft, float *pRight, UINT nMax);
    UINT TakeInterleaved(float *pFrames, UINT nMax);
    // Once no whole frame is left: keeps the bytes of a split frame for the next block.
    void KeepRest();
    // Whole frames left in the fed block.
    size_t FramesLeft() const { return (m_cbCarry + m_cbInput) / FrameBytes(); }

private:
    UINT FrameBytes() const { return m_cbSample * kChannels; }
    template <class TPut> UINT Take(UINT nMax, TPut put);
    const BYTE *CompleteCarry();

    UINT m_cbSample = 2;
    BYTE m_abCarry[8] = {};
    UINT m_cbCarry = 0;
    const BYTE *m_pbInput = nullptr;
    size_t m_cbInput = 0;
};
