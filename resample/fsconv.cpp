/*
 * Wraps the resampler core for callers that hold interleaved float frames or one array per
 * channel. Configure picks a filter design, creates the core state and allocates one output plane
 * per channel; until it succeeds, processing and flushing return -1. Interleaved input is split
 * into the core's own input planes, filtered into the output planes and woven back into frames.
 * The plane calls skip both copies and write straight to the caller's arrays.
 */
#include "resample/fsconv.h"

#include <cstdlib>

namespace {

constexpr int kFramesPerCall = 4096;

struct Design {
    float fAttenuation;   // 0: the core default
    double dCutoffFactor; // 0: the core default cut-off
};

// Attenuation and cut-off factor by quality 0..4 (and above 4) for one sample width.
constexpr Design kDesign8[6] = {{48, 0.96}, {48, 0.96}, {48, 0.97}, {48, 0.98}, {48, 0.99}, {48, 0.95}};
// Zeros make the core choose: 60 dB and a cut-off of 95% of half the lower rate, for instance
// 20948 Hz at 44100.
constexpr Design kDesign16[6] = {{0, 0}, {70, 0.96}, {80, 0.97}, {90, 0.98}, {96, 0.99}, {0, 0}};
constexpr Design kDesign24[6] = {{0, 0}, {70, 0.96}, {100, 0.97}, {120, 0.98}, {144, 0.99}, {0, 0}};

const Design *DesignTable(int nBits)
{
    switch (nBits) {
    case 8: return kDesign8;
    case 16: return kDesign16;
    case 24:
    case 32: return kDesign24;
    default: return nullptr;
    }
}

// Interleaved frames to planes and back, with the channel count known to the compiler
// so that the copies vectorise.
template <int C>
void Deinterleave(int n, const float *in, float *const *planes)
{
    float *p[C];
    for (int c = 0; c < C; ++c) {
        p[c] = planes[c];
    }
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < C; ++c) {
            p[c][i] = in[i * C + c];
        }
    }
}

template <int C>
void Interleave(int n, const float *const *planes, float *out)
{
    const float *p[C];
    for (int c = 0; c < C; ++c) {
        p[c] = planes[c];
    }
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < C; ++c) {
            out[i * C + c] = p[c][i];
        }
    }
}

template <int... C>
struct Copies {
    // Indexed directly by channel count, hence the null entry at 0. The list must reach
    // kMaxChannels, the highest count Configure lets through.
    static constexpr void (*kToPlanes[])(int, const float *, float *const *) = {nullptr, &Deinterleave<C>...};
    static constexpr void (*kToFrames[])(int, const float *const *, float *) = {nullptr, &Interleave<C>...};
};
using FrameCopies = Copies<1, 2, 3, 4, 5, 6, 7, 8>;

// An output plane on its own cache lines: the kernels store a group of outputs at a time.
float *AllocPlane(int nFloats)
{
    constexpr size_t kLine = 64;
    // aligned_alloc wants a size that is a multiple of the alignment: 100 floats are 400 bytes,
    // rounded up to 448.
    const size_t bytes = (static_cast<size_t>(nFloats) * sizeof(float) + kLine - 1) / kLine * kLine;
    return static_cast<float *>(std::aligned_alloc(kLine, bytes));
}

} // namespace

CFsconv::CFsconv()
    : m_nInRate(48000), m_nOutRate(44100), m_nBits(16), m_nChannels(0), m_nQuality(0), m_nCutoff(21000),
      m_fAttenuation(0.0f), m_pState(nullptr), m_ppIn(nullptr), m_ppOut{}, m_nMaxOut(0), m_bConfigured(false),
      m_nOutPlanes(0)
{}

CFsconv::~CFsconv() { Release(); }

// Also serves a half-finished Configure: m_nOutPlanes counts just the planes really allocated. The
// input planes belong to the core state, so their pointer is dropped, not freed.
void CFsconv::Release()
{
    for (int c = 0; c < m_nOutPlanes; ++c) {
        std::free(m_ppOut[c]);
        m_ppOut[c] = nullptr;
    }
    m_nOutPlanes = 0;
    fsconv_destroy(m_pState);
    m_pState = nullptr;
    m_ppIn = nullptr;
    m_nMaxOut = 0;
    m_bConfigured = false;
}

// Attenuation and cut-off for the stored width and quality; other widths keep the
// previous attenuation and put the cut-off at half the lower rate.
void CFsconv::ChooseDesign(int nHalf)
{
    const Design *table = DesignTable(m_nBits);
    if (table == nullptr) {
        // The core accepts only cut-offs below half the lower rate, so fsconv_create returns null
        // for such a width and Configure fails.
        m_nCutoff = nHalf;
        return;
    }
    // Slot 5 takes any quality outside 0..4. With 16 bits, quality 2 and 48000 to 44100, nHalf is
    // 22050 and the cut-off 21388, truncated from 21388.5.
    const Design &design = table[m_nQuality >= 0 && m_nQuality <= 4 ? m_nQuality : 5];
    m_fAttenuation = design.fAttenuation;
    m_nCutoff = static_cast<int>(nHalf * design.dCutoffFactor);
}

int CFsconv::Configure(int nInRate, int nOutRate, int nBits, int nChannels, int nQuality, int nMaxIn)
{
    // The old state goes first, so a failed call leaves the object unconfigured, and pointers from
    // InputPlanes() end here.
    Release();
    m_nInRate = nInRate;
    m_nOutRate = nOutRate;
    m_nBits = nBits;
    m_nChannels = nChannels;
    m_nQuality = nQuality;
    if (nChannels <= 0 || nChannels > kMaxChannels || nMaxIn < 0) {
        return -1;
    }
    ChooseDesign((nInRate < nOutRate ? nInRate : nOutRate) / 2);

    m_pState =
        fsconv_create(nInRate, nOutRate, nChannels, nMaxIn == 0 ? kFramesPerCall : nMaxIn, m_fAttenuation, m_nCutoff);
    if (m_pState == nullptr) {
        return -1;
    }
    // Covers a flush as well as a full input: 4096 frames from 48000 to 44100 give 3764 rounded
    // up, plus one, 3765.
    m_nMaxOut = fsconv_max_output(m_pState);
    for (; m_nOutPlanes < nChannels; ++m_nOutPlanes) {
        m_ppOut[m_nOutPlanes] = AllocPlane(m_nMaxOut);
        if (m_ppOut[m_nOutPlanes] == nullptr) {
            Release();
            return -1;
        }
    }
    m_ppIn = fsconv_input_planes(m_pState);
    m_bConfigured = true;
    return kFramesPerCall;
}

void CFsconv::Interleave(int nFrames, float *pOut) const
{
    FrameCopies::kToFrames[m_nChannels](nFrames, m_ppOut, pOut);
}

int CFsconv::Process(int n, const float *pIn, float *pOut)
{
    if (!m_bConfigured || n < 0 || n > m_pState->nMaxIn || pIn == nullptr || pOut == nullptr) {
        return -1;
    }
    FrameCopies::kToPlanes[m_nChannels](n, pIn, m_ppIn);
    const int count = fsconv_process(m_pState, m_ppOut, n);
    if (count > 0) {
        Interleave(count, pOut);
    }
    return count;
}

// Input is not passed in: the caller must have written n frames into each of InputPlanes() before
// the call.
int CFsconv::ProcessPlanes(int n, float *const *ppOut)
{
    if (!m_bConfigured || n < 0 || n > m_pState->nMaxIn || ppOut == nullptr) {
        return -1;
    }
    return fsconv_process(m_pState, ppOut, n);
}

int CFsconv::FlushPlanes(float *const *ppOut)
{
    if (!m_bConfigured || ppOut == nullptr) {
        return -1;
    }
    return fsconv_flush(m_pState, ppOut);
}

// The core feeds in half a filter length of zeros to push out the tail, then rewinds, so a new
// stream can follow without another Configure.
int CFsconv::Flush(float *pOut)
{
    if (!m_bConfigured || pOut == nullptr) {
        return -1;
    }
    const int count = fsconv_flush(m_pState, m_ppOut);
    if (count > 0) {
        Interleave(count, pOut);
    }
    return count;
}
