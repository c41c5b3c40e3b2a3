/*
 * Converts PCM through fixed buffers: Convert stages the caller's bytes, spreads them into the
 * engine's input planes and runs the engine, and Deliver clips, packs and copies the result into a
 * new block. Initialize must succeed first, since it configures the engine and sizes the buffers
 * from the frame limit the engine returns. Flush has no input side and shares the output side. The
 * buffers are reused from call to call without locking, so one wrapper serves one stream at a
 * time.
 */
#include "resample/fsconv_wrap.h"
#include "resample/fsconv_samples.h"

#include <cstdlib>
#include <cstring>

namespace {

// Replaces the array with a zeroed one of `count` elements on its own cache lines:
// the C library copies blocks of kilobytes several times slower on some processors
// when source and destination are not aligned alike, so the arrays start on a line.
template <typename T>
HRESULT Replace(T *&array, UINT count)
{
    constexpr size_t kLine = 64;
    // aligned_alloc takes a size that is a multiple of the alignment, so 100 bytes become (100 +
    // 63) / 64 * 64 = 128. A count of 0 still gets one line below, which keeps null as the sign of
    // failure.
    const size_t bytes = (size_t{count} * sizeof(T) + kLine - 1) / kLine * kLine;
    // The old contents are gone even if the allocation fails; the pointer is then null, which a
    // later free accepts.
    std::free(array);
    array = static_cast<T *>(std::aligned_alloc(kLine, bytes > 0 ? bytes : kLine));
    if (array == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memset(array, 0, bytes);
    return S_OK;
}

bool IsSupportedWidth(int nBits) { return nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32; }

} // namespace

CFsconvWrap::CFsconvWrap()
    : m_nInRate(0), m_nOutRate(0), m_nBits(0), m_nChannels(0), m_nMaxFrames(-1), m_fClipMax(1.0f), m_fClipMin(1.0f),
      m_cbSample(0), m_cbIn(0), m_nInFloats(0), m_nMaxOutFrames(0), m_cbOut(0), m_nOutFloats(0), m_pInBytes(nullptr),
      m_pInFloats(nullptr), m_pOutBytes(nullptr), m_pOutFloats(nullptr)
{}

CFsconvWrap::~CFsconvWrap() { ReleaseBuffers(); }

void CFsconvWrap::ReleaseBuffers()
{
    // m_pInFloats is dropped but not freed, because it points into planes that belong to the
    // engine.
    std::free(m_pInBytes);
    std::free(m_pOutBytes);
    std::free(m_pOutFloats);
    m_pInBytes = nullptr;
    m_pInFloats = nullptr;
    m_pOutBytes = nullptr;
    m_pOutFloats = nullptr;
}

HRESULT CFsconvWrap::Initialize(int nChannels, int nInRate, int nBits, int nOutRate, UINT *pcbChunk)
{
    if (pcbChunk == nullptr) {
        return E_POINTER;
    }
    // Negative arguments may be cast to UINT below because Setup never runs on them. On failure
    // *pcbChunk stays untouched.
    const bool valid = nChannels > 0 && nInRate > 0 && nOutRate > 0 && IsSupportedWidth(nBits);
    m_nChannels = static_cast<UINT>(nChannels);
    m_nInRate = static_cast<UINT>(nInRate);
    m_nBits = static_cast<UINT>(nBits);
    m_nOutRate = static_cast<UINT>(nOutRate);
    const HRESULT hr = valid ? Setup() : E_INVALIDARG;
    if (FAILED(hr)) {
        // A refused configuration leaves the wrapper not initialised, never half set up.
        ReleaseBuffers();
        // -1 marks the wrapper as not configured; the two Alloc methods refuse to size buffers
        // from it.
        m_nMaxFrames = -1;
        return hr;
    }
    *pcbChunk = static_cast<UINT>(m_nMaxFrames / 2) * (m_nBits / 8) * m_nChannels;
    return hr;
}

HRESULT CFsconvWrap::Setup()
{
    m_nMaxFrames = m_Fsconv.Configure(static_cast<int>(m_nInRate), static_cast<int>(m_nOutRate),
                                      static_cast<int>(m_nBits), static_cast<int>(m_nChannels), 0, 4096);
    if (m_nMaxFrames == -1) {
        return E_INVALIDARG;
    }
    // For 16 bits x is 32768, giving the range -32768 to 32767. For 32 bits the upper bound rounds
    // to 2147483648 as a float, which the packing loop handles. The unsigned 1u allows the shift
    // by 31.
    const double x = static_cast<double>(1u << (m_nBits - 1));
    m_fClipMax = static_cast<float>(x - 1.0);
    m_fClipMin = static_cast<float>(-x);
    m_cbSample = m_nBits / 8 + (m_nBits % 8 != 0 ? 1 : 0);
    HRESULT hr = AllocInputBuffers();
    if (SUCCEEDED(hr)) {
        hr = AllocOutputBuffers();
    }
    return hr;
}

HRESULT CFsconvWrap::AllocInputBuffers()
{
    if (m_nMaxFrames == -1) {
        return E_UNEXPECTED;
    }
    // m_cbIn is the limit that keeps the copy in Convert inside m_pInBytes: 4096 frames of 16-bit
    // stereo are 8192 floats and 16384 bytes.
    m_nInFloats = m_nChannels * static_cast<UINT>(m_nMaxFrames);
    m_cbIn = (m_nBits / 8) * m_nInFloats;
    // The floats go straight into the engine's input planes, zeroed when it was configured.
    m_pInFloats = m_Fsconv.InputPlanes()[0];
    return Replace(m_pInBytes, m_cbIn);
}

HRESULT CFsconvWrap::AllocOutputBuffers()
{
    if (m_nMaxFrames == -1) {
        return E_UNEXPECTED;
    }
    m_nMaxOutFrames = static_cast<UINT>(m_Fsconv.GetMaxOutputFrames());
    m_nOutFloats = m_nMaxOutFrames * m_nChannels;
    m_cbOut = (m_nBits / 8) * m_nOutFloats;
    HRESULT hr = Replace(m_pOutBytes, m_cbOut);
    if (SUCCEEDED(hr)) {
        hr = Replace(m_pOutFloats, m_nOutFloats);
    }
    return hr;
}

HRESULT CFsconvWrap::Convert(const BYTE *pIn, UINT cbIn, BYTE **ppOut, UINT *pcbOut)
{
    // Each output that was passed is cleared even when the other is null, so a failed call leaves
    // no stale pointer or size.
    if (ppOut != nullptr) {
        *ppOut = nullptr;
    }
    if (pcbOut == nullptr) {
        return E_POINTER;
    }
    *pcbOut = 0;
    if (ppOut == nullptr) {
        return E_POINTER;
    }
    if (m_pInBytes == nullptr || m_pInFloats == nullptr) {
        return E_UNEXPECTED;
    }
    if (cbIn < m_cbSample || cbIn > m_cbIn) {
        return E_INVALIDARG;
    }
    if (pIn == nullptr) {
        return E_POINTER;
    }
    std::memcpy(m_pInBytes, pIn, cbIn);
    // Both divisions round down: 10 bytes of 16-bit stereo are 5 samples and 2 frames, so an
    // incomplete last frame is not converted.
    const UINT nSamples = cbIn / m_cbSample;
    const HRESULT hr = BytesToFloats(nSamples);
    if (FAILED(hr)) {
        return hr;
    }
    const int nFrames = static_cast<int>(nSamples / m_nChannels);
    float *out[CFsconv::kMaxChannels];
    OutputPlanes(out);
    return Deliver(m_Fsconv.ProcessPlanes(nFrames, out), ppOut, pcbOut);
}

HRESULT CFsconvWrap::Flush(BYTE **ppOut, UINT *pcbOut)
{
    if (ppOut != nullptr) {
        *ppOut = nullptr;
    }
    if (pcbOut == nullptr) {
        return E_POINTER;
    }
    *pcbOut = 0;
    if (ppOut == nullptr) {
        return E_POINTER;
    }
    // m_pOutFloats is the last buffer Setup allocates, so a non-null pointer means the whole setup
    // went through.
    if (m_pOutFloats == nullptr) {
        return E_UNEXPECTED;
    }
    float *out[CFsconv::kMaxChannels];
    OutputPlanes(out);
    return Deliver(m_Fsconv.FlushPlanes(out), ppOut, pcbOut);
}

void CFsconvWrap::OutputPlanes(float **ppOut) const
{
    // Only the first m_nChannels entries are filled. The plane distance of m_nMaxOutFrames must
    // match the one in ClipFloats and FloatsToBytes.
    for (UINT c = 0; c < m_nChannels; ++c) {
        ppOut[c] = m_pOutFloats + c * m_nMaxOutFrames;
    }
}

// Clips, packs and hands out the engine's nFrames output frames.
HRESULT CFsconvWrap::Deliver(int nFrames, BYTE **ppOut, UINT *pcbOut)
{
    if (nFrames < 0) {
        return E_UNEXPECTED;
    }
    // No output yet is a success, and the caller keeps the null pointer and zero size set at the
    // start.
    if (nFrames == 0) {
        return S_OK;
    }
    const UINT n = static_cast<UINT>(nFrames);
    // Clipping has to come before packing, because converting a float outside the integer's range
    // is undefined.
    HRESULT hr = ClipFloats(n);
    if (SUCCEEDED(hr)) {
        hr = FloatsToBytes(n);
    }
    if (SUCCEEDED(hr)) {
        hr = CopyOut(n, ppOut, pcbOut);
    }
    return hr;
}

HRESULT CFsconvWrap::BytesToFloats(UINT nSamples)
{
    if (m_pInBytes == nullptr) {
        return E_UNEXPECTED;
    }
    if (nSamples == 0) {
        return E_INVALIDARG;
    }
    SamplesToPlanes(m_pInBytes, m_nBits, nSamples / m_nChannels, m_nChannels, m_Fsconv.InputPlanes());
    return S_OK;
}

HRESULT CFsconvWrap::ClipFloats(UINT nFrames)
{
    if (m_pOutFloats == nullptr) {
        return E_UNEXPECTED;
    }
    if (nFrames == 0) {
        return E_INVALIDARG;
    }
    for (UINT c = 0; c < m_nChannels; ++c) {
        ClipPlane(m_pOutFloats + c * m_nMaxOutFrames, nFrames, m_fClipMin, m_fClipMax);
    }
    return S_OK;
}

HRESULT CFsconvWrap::FloatsToBytes(UINT nFrames)
{
    if (m_pOutFloats == nullptr || m_pOutBytes == nullptr) {
        return E_UNEXPECTED;
    }
    if (nFrames == 0) {
        return E_INVALIDARG;
    }
    PlanesToSamples(m_pOutFloats, m_nMaxOutFrames, nFrames, m_nChannels, m_nBits, m_pOutBytes);
    return S_OK;
}

HRESULT CFsconvWrap::CopyOut(UINT nFrames, BYTE **ppOut, UINT *pcbOut)
{
    if (ppOut == nullptr || pcbOut == nullptr) {
        return E_POINTER;
    }
    if (nFrames == 0) {
        return E_INVALIDARG;
    }
    const UINT size = m_cbSample * m_nChannels * nFrames;
    auto *block = static_cast<BYTE *>(CoTaskMemAlloc(size));
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The outputs are set only after the copy, and from then on the caller must free the block
    // with CoTaskMemFree.
    std::memcpy(block, m_pOutBytes, size);
    *ppOut = block;
    *pcbOut = size;
    return S_OK;
}
