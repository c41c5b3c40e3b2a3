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
//   FeedBlocks: gain in place (ApplyGain), then the writer's FeedPiece cuts
//   the piece into its block buffer (writers/encoder_base.h):
//     pending bytes + piece  --FillBlock-->        m_pBlock full -> WriteBlock
//     the whole blocks       --WriteWholeBlock x n-> m_pBlock      -> WriteBlock
//                            (WriteWholeBlocks: the WAVE writer takes them in one write)
//     the tail               --KeepRemainder-->    m_pBlock[0..m_cbPending)
//
// At end of stream FlushResampler converts the carry and the resampler's tail
// the same way; the last partial block waits in the writer for FinishWriting.
#include <quarnel/quarnelconv.h>

#include <cmath>
#include <cstring>
#include <new>

#include "pcm/pcm_le.h"
#include "pin/dump_input_pin.h"
#include "writers/encoder_base.h"

namespace {

template <size_t cbSample>
void DuplicateSamples(const BYTE *pbIn, BYTE *pbOut, size_t nSamples)
{
    for (size_t i = 0; i < nSamples; ++i, pbIn += cbSample, pbOut += 2 * cbSample) {
        std::memcpy(pbOut, pbIn, cbSample);
        std::memcpy(pbOut + cbSample, pbIn, cbSample);
    }
}

template <size_t cbSample>
void KeepFirstChannel(const BYTE *pbIn, BYTE *pbOut, size_t nFrames, size_t cbFrame)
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
    if (WriterStatus() != QCONV_STATUS_OK || m_pWriter == nullptr) {
        return S_OK;
    }
    if (pSample == nullptr) {
        return E_POINTER;
    }
    BYTE *pbSample = nullptr;
    const HRESULT hr = pSample->GetPointer(&pbSample);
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
    return DeliverSample(pbSample, static_cast<UINT>(cbSample));
}

// The upstream buffer is never written: a step that changes the bytes (the
// channel step, the gain) writes into the pin's working buffer, and bytes that
// no step changes go to the resampler or the writer straight from the sample.
HRESULT CDumpInputPin::DeliverSample(const BYTE *pbSample, UINT cbSample)
{
    const BYTE *pbData = pbSample;
    UINT cbData = cbSample;
    const EChannelStep step = ChannelStep();
    if (step != EChannelStep::None) {
        const size_t cbOut = ChannelStepBytes(step, cbSample);
        if (!m_workBuffer.Reserve(cbOut)) {
            return E_OUTOFMEMORY;
        }
        RunChannelStep(step, pbSample, cbSample, m_workBuffer.Data());
        pbData = m_workBuffer.Data();
        cbData = static_cast<UINT>(cbOut);
    }
    if (cbData == 0) {
        return S_OK;
    }
    if (m_nOutSampleRate != m_nInSampleRate) {
        return FeedResampled(pbData, cbData);
    }
    if (!m_bGainEnabled) {
        return FeedUnchanged(pbData, cbData);
    }
    if (pbData == pbSample) {
        if (!m_workBuffer.Reserve(cbData)) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(m_workBuffer.Data(), pbSample, cbData);
    }
    return FeedBlocks(m_workBuffer.Data(), cbData);
}

CDumpInputPin::EChannelStep CDumpInputPin::ChannelStep() const
{
    if (m_bMonoInput && m_nOutChannels == 2) {
        return EChannelStep::MonoToStereo;
    }
    if (!m_bMonoInput && m_nOutChannels == 1) {
        return EChannelStep::StereoToMono;
    }
    return EChannelStep::None;
}

size_t CDumpInputPin::ChannelStepBytes(EChannelStep step, size_t cbIn) const
{
    const size_t cbSample = m_nBytesPerSample == 3 ? 3 : 2;
    if (step == EChannelStep::MonoToStereo) {
        return 2 * (cbIn / cbSample) * cbSample;
    }
    const size_t nChannels = m_wInChannels > 2 ? m_wInChannels : 2;
    return cbIn / (nChannels * cbSample) * cbSample;
}

void CDumpInputPin::RunChannelStep(EChannelStep step, const BYTE *pbIn, size_t cbIn, BYTE *pbOut) const
{
    const bool b24 = m_nBytesPerSample == 3;
    const size_t cbSample = b24 ? 3 : 2;
    if (step == EChannelStep::MonoToStereo) {
        const size_t nSamples = cbIn / cbSample;
        b24 ? DuplicateSamples<3>(pbIn, pbOut, nSamples) : DuplicateSamples<2>(pbIn, pbOut, nSamples);
        return;
    }
    const size_t cbFrame = (m_wInChannels > 2 ? m_wInChannels : 2) * cbSample;
    const size_t nFrames = cbIn / cbFrame;
    b24 ? KeepFirstChannel<3>(pbIn, pbOut, nFrames, cbFrame) : KeepFirstChannel<2>(pbIn, pbOut, nFrames, cbFrame);
}

HRESULT CDumpInputPin::ReplaceWithChannelStep(EChannelStep step, BYTE **ppData, int *pcbData) const
{
    if (ppData == nullptr || pcbData == nullptr || *ppData == nullptr) {
        return E_POINTER;
    }
    if (*pcbData < 0) {
        return E_INVALIDARG;
    }
    const size_t cbIn = static_cast<size_t>(*pcbData);
    const size_t cbOut = ChannelStepBytes(step, cbIn);
    BYTE *pbOut = new (std::nothrow) BYTE[cbOut];
    if (pbOut == nullptr) {
        return E_OUTOFMEMORY;
    }
    RunChannelStep(step, *ppData, cbIn, pbOut);
    delete[] * ppData;
    *ppData = pbOut;
    *pcbData = static_cast<int>(cbOut);
    return S_OK;
}

HRESULT CDumpInputPin::MonoToStereo(BYTE **ppData, int *pcbData)
{
    return ReplaceWithChannelStep(EChannelStep::MonoToStereo, ppData, pcbData);
}

HRESULT CDumpInputPin::StereoToMono(BYTE **ppData, int *pcbData)
{
    return ReplaceWithChannelStep(EChannelStep::StereoToMono, ppData, pcbData);
}

HRESULT CDumpInputPin::ApplyGain(BYTE *pbData, UINT cbData, double dGainDb, int nBitsPerSample)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    const double dGain = std::pow(10.0, dGainDb / 20.0);
    switch (nBitsPerSample) {
    case 16: Gain16(pbData, cbData / 2, dGain); return cbData % 2 == 0 ? S_OK : S_FALSE;
    case 24: Gain24(pbData, cbData / 3, dGain); return cbData % 3 == 0 ? S_OK : S_FALSE;
    default: return E_INVALIDARG;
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
    return FeedUnchanged(pbData, cbData);
}

HRESULT CDumpInputPin::FeedUnchanged(const BYTE *pbData, UINT cbData)
{
    if (m_pWriter == nullptr) {
        return E_FAIL;
    }
    return m_pWriter->FeedPiece(pbData, cbData);
}

// Whole chunks go to the converter straight from the delivered bytes; only a
// chunk that starts in the carry is completed in the carry buffer. A failure
// leaves the carry as it was before the call.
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
    if (!m_carryBuffer.Reserve(cbChunk)) {
        return E_OUTOFMEMORY;
    }
    BYTE *pbCarry = m_carryBuffer.Data();
    if (m_cbCarry > 0) {
        m_pCarry = pbCarry;
    }
    UINT cbPos = 0;
    HRESULT hrFeed = S_OK;
    if (m_cbCarry > 0) {
        const UINT cbMissing = cbChunk - m_cbCarry;
        if (cbData < cbMissing) {
            std::memcpy(pbCarry + m_cbCarry, pbData, cbData);
            m_cbCarry += cbData;
            m_pCarry = pbCarry;
            return S_OK;
        }
        std::memcpy(pbCarry + m_cbCarry, pbData, cbMissing);
        hrFeed = ConvertAndFeed(pbCarry, cbChunk);
        if (FAILED(hrFeed)) {
            return hrFeed;
        }
        cbPos = cbMissing;
    }
    for (; cbData - cbPos >= cbChunk; cbPos += cbChunk) {
        hrFeed = ConvertAndFeed(pbData + cbPos, cbChunk);
        if (FAILED(hrFeed)) {
            return hrFeed;
        }
    }
    KeepCarry(pbData + cbPos, cbData - cbPos);
    return hrFeed;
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

void CDumpInputPin::KeepCarry(const BYTE *pbRest, UINT cbRest)
{
    m_cbCarry = cbRest;
    m_pCarry = cbRest > 0 ? m_carryBuffer.Data() : nullptr;
    if (cbRest > 0) {
        std::memcpy(m_pCarry, pbRest, cbRest);
    }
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

STDMETHODIMP CDumpInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
