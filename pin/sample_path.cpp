// CDumpInputPin: the sample path from a delivered media sample to the writer.
//
// One media sample, on the streaming thread under the receive lock:
//
//   IMediaSample bytes (never modified)
//     |  copy
//     v
//   sample copy --MonoToStereo / StereoToMono--> converted copy (or unchanged)
//     |
//     +-- equal rates ----------------------------------------------+
//     |                                                             |
//     +-- rates differ: FeedResampled                               |
//          [ m_pCarry | new bytes ]  work buffer                    |
//          | 2048-frame chunk | chunk | ... | rest < one chunk |    |
//              |  Convert (task memory)          |                  |
//              v                                 +--> m_pCarry      |
//            converted block ----------------------------------+    |
//                                                              v    v
//   FeedBlocks: gain in place (ApplyGain), then into the block buffer:
//     pending bytes + piece  --FillBlock-->        m_pBlock full -> WriteBlock
//     the whole blocks       --WriteWholeBlock x n-> m_pBlock      -> WriteBlock
//     the tail               --KeepRemainder-->    m_pBlock[0..m_cbPending)
//
// At end of stream FlushResampler converts the carry and the resampler's tail
// the same way; the last partial block waits for FinishWriting.
#include <cmath>
#include <cstring>
#include <new>

#include "pin/dump_input_pin.h"
#include "pin/polled_value.h"
#include "writers/encoder_base.h"
#include "pcm/pcm_le.h"

namespace {

template <size_t cbSample> void DuplicateSamples(const BYTE *pbIn, BYTE *pbOut, size_t nSamples)
{
    for (size_t i = 0; i < nSamples; ++i, pbIn += cbSample, pbOut += 2 * cbSample) {
        std::memcpy(pbOut, pbIn, cbSample);
        std::memcpy(pbOut + cbSample, pbIn, cbSample);
    }
}

template <size_t cbSample> void KeepFirstChannel(const BYTE *pbIn, BYTE *pbOut, size_t nFrames, size_t cbFrame)
{
    for (size_t i = 0; i < nFrames; ++i, pbIn += cbFrame, pbOut += cbSample) {
        std::memcpy(pbOut, pbIn, cbSample);
    }
}

double ScaleAndClip(double dValue, double dGain, double dMin, double dMax)
{
    const double dScaled = dValue * dGain;
    return dScaled < dMin ? dMin : (dScaled > dMax ? dMax : dScaled);
}

void Gain16(BYTE *pbData, UINT nSamples, double dGain)
{
    for (UINT i = 0; i < nSamples; ++i, pbData += 2) {
        const auto nOut = static_cast<int32_t>(ScaleAndClip(ReadLe<int16_t>(pbData), dGain, -32768.0, 32767.0));
        WriteLe(pbData, static_cast<int16_t>(nOut));
    }
}

void Gain24(BYTE *pbData, UINT nSamples, double dGain)
{
    for (UINT i = 0; i < nSamples; ++i, pbData += 3) {
        const auto nOut = static_cast<int32_t>(ScaleAndClip(ReadLe24(pbData), dGain, -8388608.0, 8388607.0));
        WriteLe24(pbData, nOut);
    }
}

} // namespace

STDMETHODIMP CDumpInputPin::Receive(IMediaSample *pSample)
{
    CAutoLock lock(m_pReceiveLock);
    if (LoadPolled(m_bWriterStatus) != 0 || m_pWriter == nullptr) {
        return S_OK;
    }
    if (pSample == nullptr) {
        return E_POINTER;
    }
    BYTE *pbSample = nullptr;
    HRESULT hr = pSample->GetPointer(&pbSample);
    if (FAILED(hr)) {
        return hr;
    }
    const LONG cbSample = pSample->GetActualDataLength();
    if (cbSample <= 0) {
        return S_OK;
    }
    if (pbSample == nullptr) {
        return E_POINTER;
    }
    BYTE *pbCopy = new (std::nothrow) BYTE[static_cast<size_t>(cbSample)];
    if (pbCopy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(pbCopy, pbSample, static_cast<size_t>(cbSample));
    int cbCopy = cbSample;
    hr = ConvertChannels(&pbCopy, &cbCopy);
    if (SUCCEEDED(hr) && cbCopy > 0) {
        const auto cbData = static_cast<UINT>(cbCopy);
        hr = m_nOutSampleRate == m_nInSampleRate ? FeedBlocks(pbCopy, cbData) : FeedResampled(pbCopy, cbData);
    }
    delete[] pbCopy;
    return hr;
}

HRESULT CDumpInputPin::ConvertChannels(BYTE **ppData, int *pcbData)
{
    if (m_bMonoInput && m_nOutChannels == 2) {
        return MonoToStereo(ppData, pcbData);
    }
    if (!m_bMonoInput && m_nOutChannels == 1) {
        return StereoToMono(ppData, pcbData);
    }
    return S_OK;
}

HRESULT CDumpInputPin::MonoToStereo(BYTE **ppData, int *pcbData)
{
    if (ppData == nullptr || pcbData == nullptr || *ppData == nullptr) {
        return E_POINTER;
    }
    if (*pcbData < 0) {
        return E_INVALIDARG;
    }
    const size_t cbSample = m_nBytesPerSample == 3 ? 3 : 2;
    const size_t nSamples = static_cast<size_t>(*pcbData) / cbSample;
    BYTE *pbOut = new (std::nothrow) BYTE[2 * nSamples * cbSample];
    if (pbOut == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (cbSample == 3) {
        DuplicateSamples<3>(*ppData, pbOut, nSamples);
    } else {
        DuplicateSamples<2>(*ppData, pbOut, nSamples);
    }
    delete[] *ppData;
    *ppData = pbOut;
    *pcbData = static_cast<int>(2 * nSamples * cbSample);
    return S_OK;
}

HRESULT CDumpInputPin::StereoToMono(BYTE **ppData, int *pcbData)
{
    if (ppData == nullptr || pcbData == nullptr || *ppData == nullptr) {
        return E_POINTER;
    }
    if (*pcbData < 0) {
        return E_INVALIDARG;
    }
    const size_t cbSample = m_nBytesPerSample == 3 ? 3 : 2;
    const size_t nChannels = m_wInChannels > 2 ? m_wInChannels : 2;
    const size_t cbFrame = nChannels * cbSample;
    const size_t nFrames = static_cast<size_t>(*pcbData) / cbFrame;
    BYTE *pbOut = new (std::nothrow) BYTE[nFrames * cbSample];
    if (pbOut == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (cbSample == 3) {
        KeepFirstChannel<3>(*ppData, pbOut, nFrames, cbFrame);
    } else {
        KeepFirstChannel<2>(*ppData, pbOut, nFrames, cbFrame);
    }
    delete[] *ppData;
    *ppData = pbOut;
    *pcbData = static_cast<int>(nFrames * cbSample);
    return S_OK;
}

HRESULT CDumpInputPin::ApplyGain(BYTE *pbData, UINT cbData, double dGainDb, int nBitsPerSample)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    const double dGain = std::pow(10.0, dGainDb / 20.0);
    switch (nBitsPerSample) {
    case 16:
        Gain16(pbData, cbData / 2, dGain);
        return cbData % 2 == 0 ? S_OK : S_FALSE;
    case 24:
        Gain24(pbData, cbData / 3, dGain);
        return cbData % 3 == 0 ? S_OK : S_FALSE;
    default:
        return E_INVALIDARG;
    }
}

HRESULT CDumpInputPin::FeedBlocks(BYTE *pbData, UINT cbData)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (m_pWriter == nullptr) {
        return E_FAIL;
    }
    if (m_bGainEnabled) {
        const HRESULT hrGain = ApplyGain(pbData, cbData, m_dGainDb, m_wBitsPerSample);
        if (FAILED(hrGain)) {
            return hrGain;
        }
    }
    const HRESULT hr = FeedWholeBlocks(pbData, cbData);
    if (FAILED(hr)) {
        // The bytes held back belong after the block that failed: they are no
        // longer in stream order, so none of them may reach the file.
        m_cbPending = 0;
        m_bBlockPartial = FALSE;
    }
    return hr;
}

HRESULT CDumpInputPin::FeedWholeBlocks(const BYTE *pbData, UINT cbData)
{
    UINT cbOffset = 0;
    UINT cBlocks = 0;
    if (m_bBlockPartial) {
        const UINT cbRoom = m_cbBlock - m_cbPending;
        if (cbData < cbRoom) {
            std::memcpy(m_pBlock + m_cbPending, pbData, cbData);
            m_cbPending += cbData;
            return S_OK;
        }
        const HRESULT hr = m_pWriter->FillBlock(cbData, pbData, &cbOffset, &cBlocks);
        if (FAILED(hr)) {
            return hr;
        }
        m_bBlockPartial = FALSE;
    } else {
        cBlocks = cbData / m_cbBlock;
        m_cbPending = cbData % m_cbBlock;
    }
    for (UINT i = 0; i < cBlocks; ++i) {
        const HRESULT hr = m_pWriter->WriteWholeBlock(i, pbData, cbOffset);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return m_pWriter->KeepRemainder(pbData, cbOffset, cBlocks);
}

HRESULT CDumpInputPin::FeedResampled(const BYTE *pbData, UINT cbData)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (cbData == 0) {
        return E_INVALIDARG;
    }
    const UINT cbChunk = m_cbResampleChunk;
    if (cbChunk == 0) {
        return E_UNEXPECTED; // the converter was never configured
    }
    const size_t cbTotal = static_cast<size_t>(m_cbCarry) + cbData;
    BYTE *pbWork = new (std::nothrow) BYTE[cbTotal];
    if (pbWork == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (m_cbCarry > 0) {
        std::memcpy(pbWork, m_pCarry, m_cbCarry);
    }
    std::memcpy(pbWork + m_cbCarry, pbData, cbData);
    size_t cbPos = 0;
    HRESULT hrFeed = S_OK;
    for (; cbPos + cbChunk <= cbTotal; cbPos += cbChunk) {
        hrFeed = ConvertAndFeed(pbWork + cbPos, cbChunk);
        if (FAILED(hrFeed)) {
            delete[] pbWork;
            return hrFeed;
        }
    }
    const HRESULT hrCarry = KeepCarry(pbWork + cbPos, static_cast<UINT>(cbTotal - cbPos));
    delete[] pbWork;
    return FAILED(hrCarry) ? hrCarry : hrFeed;
}

HRESULT CDumpInputPin::ConvertAndFeed(const BYTE *pbData, UINT cbData)
{
    BYTE *pbResult = nullptr;
    UINT cbResult = 0;
    const HRESULT hr = m_Resampler.Convert(pbData, cbData, &pbResult, &cbResult);
    if (FAILED(hr)) {
        CoTaskMemFree(pbResult);
        return hr;
    }
    return FeedConverted(pbResult, cbResult, hr);
}

HRESULT CDumpInputPin::FeedConverted(BYTE *pbResult, UINT cbResult, HRESULT hrConvert)
{
    HRESULT hr = hrConvert;
    if (cbResult != 0 && pbResult != nullptr && m_pWriter != nullptr) {
        hr = FeedBlocks(pbResult, cbResult);
    }
    CoTaskMemFree(pbResult);
    return hr;
}

HRESULT CDumpInputPin::KeepCarry(const BYTE *pbRest, UINT cbRest)
{
    delete[] m_pCarry;
    m_pCarry = nullptr;
    m_cbCarry = 0;
    if (cbRest == 0) {
        return S_OK;
    }
    m_pCarry = new (std::nothrow) BYTE[cbRest];
    if (m_pCarry == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_pCarry, pbRest, cbRest);
    m_cbCarry = cbRest;
    return S_OK;
}

HRESULT CDumpInputPin::FlushResampler()
{
    if (m_cbCarry > 0) {
        BYTE *pbResult = nullptr;
        UINT cbResult = 0;
        const HRESULT hrConvert = m_Resampler.Convert(m_pCarry, m_cbCarry, &pbResult, &cbResult);
        if (FAILED(hrConvert)) {
            CoTaskMemFree(pbResult);
            return hrConvert;
        }
        delete[] m_pCarry;
        m_pCarry = nullptr;
        m_cbCarry = 0;
        const HRESULT hrFeed = FeedConverted(pbResult, cbResult, S_OK);
        if (FAILED(hrFeed)) {
            return hrFeed;
        }
    }
    BYTE *pbTail = nullptr;
    UINT cbTail = 0;
    const HRESULT hrFlush = m_Resampler.Flush(&pbTail, &cbTail);
    if (FAILED(hrFlush)) {
        CoTaskMemFree(pbTail);
        return hrFlush;
    }
    return FeedConverted(pbTail, cbTail, hrFlush);
}

STDMETHODIMP CDumpInputPin::EndOfStream()
{
    CAutoLock lock(m_pReceiveLock);
    if (m_nOutSampleRate != m_nInSampleRate) {
        const HRESULT hr = FlushResampler();
        if (FAILED(hr)) {
            return hr;
        }
    }
    return CRenderedInputPin::EndOfStream();
}

STDMETHODIMP CDumpInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}
