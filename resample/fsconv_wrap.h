// CFsconvWrap: sample-rate conversion of interleaved little-endian PCM bytes,
// keeping width and channel count. Result blocks are task memory owned by the caller.
#pragma once

#include <qrt/com.h>

#include "resample/fsconv.h"

class CFsconvWrap {
public:
    CFsconvWrap();
    CFsconvWrap(const CFsconvWrap &) = delete;
    CFsconvWrap &operator=(const CFsconvWrap &) = delete;
    virtual ~CFsconvWrap();

    // On success *pcbChunk receives the chunk size in bytes (2048 frames).
    HRESULT Initialize(int nChannels, int nInRate, int nBits, int nOutRate, UINT *pcbChunk);

    // Converts cbIn bytes of whole frames (at most 4096 frames). *ppOut receives a
    // CoTaskMemAlloc block of *pcbOut bytes, or null with 0 when no frame is ready.
    HRESULT Convert(const BYTE *pIn, UINT cbIn, BYTE **ppOut, UINT *pcbOut);

    // Hands out the tail of the stream and returns to the start of a new stream.
    HRESULT Flush(BYTE **ppOut, UINT *pcbOut);

protected:
    HRESULT Setup();
    HRESULT AllocInputBuffers();
    HRESULT AllocOutputBuffers();
    HRESULT BytesToFloats(UINT nSamples);
    HRESULT ClipFloats(UINT nFrames);
    HRESULT FloatsToBytes(UINT nFrames);
    HRESULT CopyOut(UINT nFrames, BYTE **ppOut, UINT *pcbOut);

    CFsconv m_Fsconv;
    UINT m_nInRate;
    UINT m_nOutRate;
    UINT m_nBits;
    UINT m_nChannels;
    INT m_nMaxFrames;
    float m_fClipMax;
    float m_fClipMin;
    UINT m_cbSample;
    UINT m_cbIn;
    UINT m_nInFloats;
    UINT m_nMaxOutFrames;
    UINT m_cbOut;
    UINT m_nOutFloats;
    BYTE *m_pInBytes;
    float *m_pInFloats; // the first of the engine's input planes, one per channel, owned by the engine
    BYTE *m_pOutBytes;
    float *m_pOutFloats; // one plane of m_nMaxOutFrames floats per channel, written by the engine

private:
    void ReleaseBuffers();
    void OutputPlanes(float **ppOut) const;
    HRESULT Deliver(int nFrames, BYTE **ppOut, UINT *pcbOut);
};
