// CFsconv: one resampler core configured from rate, width and quality, with
// interleaved float frames in and out.
#pragma once

#include "resample/fsconv_core.h"

class CFsconv {
public:
    static constexpr int kMaxChannels = 8;

    CFsconv();
    CFsconv(const CFsconv &) = delete;
    CFsconv &operator=(const CFsconv &) = delete;
    virtual ~CFsconv();

    // Returns 4096 on success, -1 on failure. A maxIn of 0 selects 4096.
    int Configure(int nInRate, int nOutRate, int nBits, int nChannels, int nQuality, int nMaxIn);

    // pIn holds n interleaved frames (n <= maxIn); pOut receives the output frames
    // interleaved and holds GetMaxOutputFrames() x channels floats. Returns the
    // output frame count; a result of 0 or below leaves pOut untouched.
    int Process(int n, const float *pIn, float *pOut);
    int Flush(float *pOut);

    // The same with one array per channel: the caller writes the n frames of channel c
    // into InputPlanes()[c] (room for maxIn floats), ppOut[c] receives its output frames
    // and holds GetMaxOutputFrames() floats.
    float *const *InputPlanes() const { return m_ppIn; }
    int ProcessPlanes(int n, float *const *ppOut);
    int FlushPlanes(float *const *ppOut);

    int GetMaxOutputFrames() const { return m_nMaxOut; }

private:
    void Release();
    void ChooseDesign(int nHalf);
    void Interleave(int nFrames, float *pOut) const;

    int m_nInRate;
    int m_nOutRate;
    int m_nBits;
    int m_nChannels;
    int m_nQuality;
    int m_nCutoff;
    float m_fAttenuation;
    fsconv_state *m_pState;
    float **m_ppIn;
    float *m_ppOut[kMaxChannels];
    int m_nMaxOut;
    bool m_bConfigured;
    int m_nOutPlanes;
};
