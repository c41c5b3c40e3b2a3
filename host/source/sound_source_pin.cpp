#include "host/source/sound_source_pin.h"

#include <qds/errors.h>
#include <qds/uuids.h>

namespace {

constexpr int64_t kFramesPerSample = 4096;
constexpr LONG kSampleBuffers = 4;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

} // namespace

CSoundSourcePin::CSoundSourcePin(CBaseFilter *pFilter, CCritSec *pLock, CSoundFileReader *pReader, HRESULT *phr)
    : CBaseOutputPin(NAME("Sound source output"), pFilter, pLock, phr, u"Output"), m_pReader(pReader)
{
}

CSoundSourcePin::~CSoundSourcePin()
{
    m_bStopStreaming = true;
    if (m_streamThread.joinable()) {
        m_streamThread.join();
    }
}

STDMETHODIMP CSoundSourcePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSoundSourcePin::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(m_pReader->Channels());
    wfx.nSamplesPerSec = static_cast<DWORD>(m_pReader->SampleRate());
    wfx.wBitsPerSample = static_cast<WORD>(m_pReader->OutputBits());
    wfx.nBlockAlign = static_cast<WORD>(m_pReader->BytesPerFrame());
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    pMediaType->SetSampleSize(wfx.nBlockAlign);
    pMediaType->SetTemporalCompression(FALSE);
    return pMediaType->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof wfx) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSoundSourcePin::CheckMediaType(const CMediaType *pmt)
{
    CheckPointer(pmt, E_POINTER);
    CMediaType offered;
    const HRESULT hr = GetMediaType(0, &offered);
    if (FAILED(hr)) {
        return hr;
    }
    return *pmt == offered ? S_OK : E_FAIL;
}

HRESULT CSoundSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
    CheckPointer(pAlloc, E_POINTER);
    CheckPointer(pRequest, E_POINTER);
    pRequest->cBuffers = pRequest->cBuffers > kSampleBuffers ? pRequest->cBuffers : kSampleBuffers;
    const LONG cbWanted = static_cast<LONG>(kFramesPerSample * m_pReader->BytesPerFrame());
    pRequest->cbBuffer = pRequest->cbBuffer > cbWanted ? pRequest->cbBuffer : cbWanted;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < m_pReader->BytesPerFrame() ? E_FAIL : S_OK;
}

HRESULT CSoundSourcePin::Active()
{
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr) || m_streamThread.joinable()) {
        return hr;
    }
    m_bStopStreaming = false;
    m_streamThread = std::thread(&CSoundSourcePin::StreamLoop, this);
    return hr;
}

HRESULT CSoundSourcePin::Inactive()
{
    m_bStopStreaming = true;
    // Decommitting the allocator releases a thread waiting for a free buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (m_streamThread.joinable()) {
        m_streamThread.join();
    }
    return hr;
}

void CSoundSourcePin::StreamLoop()
{
    HRESULT hr = S_OK;
    while (!m_bStopStreaming && hr == S_OK) {
        hr = DeliverOneSample();
    }
    if (hr == S_FALSE) {
        // A refused end of stream means EC_COMPLETE will never come: abort instead.
        hr = DeliverEndOfStream();
    }
    // VFW_E_NOT_COMMITTED: the graph is stopping, which is no failure of the stream.
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED && !m_bStopStreaming) {
        FailStream(hr);
    }
}

HRESULT CSoundSourcePin::DeliverOneSample()
{
    IMediaSample *pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE *pData = nullptr;
    hr = pSample->GetPointer(&pData);
    const int64_t nCapacity = pSample->GetSize() / m_pReader->BytesPerFrame();
    const int64_t nFrames = SUCCEEDED(hr) ? m_pReader->ReadFrames(pData, nCapacity) : 0;
    if (SUCCEEDED(hr) && nFrames < 0) {
        hr = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    if (SUCCEEDED(hr) && nFrames > 0) {
        const int64_t nFirst = m_nFramesDelivered.load();
        REFERENCE_TIME tStart = FrameTime(nFirst);
        REFERENCE_TIME tStop = FrameTime(nFirst + nFrames);
        pSample->SetTime(&tStart, &tStop);
        pSample->SetSyncPoint(TRUE);
        pSample->SetActualDataLength(static_cast<LONG>(nFrames * m_pReader->BytesPerFrame()));
        hr = Deliver(pSample);
        m_nFramesDelivered += nFrames;
    }
    pSample->Release();
    if (FAILED(hr)) {
        return hr;
    }
    // S_FALSE from the receiver asks for no more data: end the stream there.
    return nFrames == 0 || hr == S_FALSE ? S_FALSE : S_OK;
}

void CSoundSourcePin::FailStream(HRESULT hr)
{
    HRESULT hrNone = S_OK;
    m_hrStream.compare_exchange_strong(hrNone, hr);
    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
}

REFERENCE_TIME CSoundSourcePin::FrameTime(int64_t nFrame) const
{
    const int64_t nRate = m_pReader->SampleRate();
    return nFrame / nRate * kUnitsPerSecond + nFrame % nRate * kUnitsPerSecond / nRate;
}

STDMETHODIMP CSoundSourcePin::GetCapabilities(DWORD *pCapabilities)
{
    CheckPointer(pCapabilities, E_POINTER);
    const DWORD dwKnownLength = AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetStopPos;
    *pCapabilities = AM_SEEKING_CanGetCurrentPos | (m_pReader->Frames() >= 0 ? dwKnownLength : 0u);
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::CheckCapabilities(DWORD *pCapabilities)
{
    CheckPointer(pCapabilities, E_POINTER);
    DWORD dwHave = 0;
    GetCapabilities(&dwHave);
    const DWORD dwAsked = *pCapabilities;
    *pCapabilities &= dwHave;
    return *pCapabilities == dwAsked ? S_OK : (*pCapabilities != 0 ? S_FALSE : E_FAIL);
}

STDMETHODIMP CSoundSourcePin::IsFormatSupported(const GUID *pFormat)
{
    CheckPointer(pFormat, E_POINTER);
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSoundSourcePin::QueryPreferredFormat(GUID *pFormat)
{
    CheckPointer(pFormat, E_POINTER);
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::GetTimeFormat(GUID *pFormat) { return QueryPreferredFormat(pFormat); }

STDMETHODIMP CSoundSourcePin::IsUsingTimeFormat(const GUID *pFormat) { return IsFormatSupported(pFormat); }

STDMETHODIMP CSoundSourcePin::SetTimeFormat(const GUID *pFormat)
{
    CheckPointer(pFormat, E_POINTER);
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSoundSourcePin::GetDuration(LONGLONG *pDuration)
{
    CheckPointer(pDuration, E_POINTER);
    if (m_pReader->Frames() < 0) {
        return E_NOTIMPL;
    }
    *pDuration = FrameTime(m_pReader->Frames());
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::GetStopPosition(LONGLONG *pStop) { return GetDuration(pStop); }

STDMETHODIMP CSoundSourcePin::GetCurrentPosition(LONGLONG *pCurrent)
{
    CheckPointer(pCurrent, E_POINTER);
    *pCurrent = FrameTime(m_nFramesDelivered.load());
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                                const GUID *pSourceFormat)
{
    CheckPointer(pTarget, E_POINTER);
    const bool bTargetOk = pTargetFormat == nullptr || *pTargetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool bSourceOk = pSourceFormat == nullptr || *pSourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!bTargetOk || !bSourceOk) {
        return E_INVALIDARG;
    }
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::SetPositions(LONGLONG *, DWORD, LONGLONG *, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CSoundSourcePin::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    if (pCurrent != nullptr) {
        GetCurrentPosition(pCurrent);
    }
    return pStop == nullptr ? S_OK : GetStopPosition(pStop);
}

STDMETHODIMP CSoundSourcePin::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    if (pEarliest != nullptr) {
        *pEarliest = 0;
    }
    return pLatest == nullptr ? S_OK : GetDuration(pLatest);
}

STDMETHODIMP CSoundSourcePin::SetRate(double dRate) { return dRate == 1.0 ? S_OK : E_INVALIDARG; }

STDMETHODIMP CSoundSourcePin::GetRate(double *pdRate)
{
    CheckPointer(pdRate, E_POINTER);
    *pdRate = 1.0;
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::GetPreroll(LONGLONG *pllPreroll)
{
    CheckPointer(pllPreroll, E_POINTER);
    *pllPreroll = 0;
    return S_OK;
}
