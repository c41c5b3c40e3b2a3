/*
 * Streams PCM from the processing stage to the connected input pin with two threads and a bounded
 * queue between them. Active sizes the queue from the allocator and starts both threads; ReadLoop
 * fills and stamps samples, DeliverLoop passes them on and releases them. Each run of the reader
 * finishes with one end entry, which is what lets the delivery thread finish too. Inactive wakes
 * the reader, then joins it before the delivery thread. The seeking methods only report: they
 * derive times from frame counts and refuse to move the position.
 */
#include "host/source/sound_source_pin.h"

#include <qds/errors.h>
#include <qds/uuids.h>

namespace {

// Samples of 16384 frames: 16-bit input that only moves is read into them
// whole, so that reads and the converter's writes come in 64 KiB for stereo,
// where the kernel takes large pages; four of them hold what eight of half the
// size did.
constexpr int64_t kFramesPerSample = 16384;
constexpr LONG kSampleBuffers = 4;
constexpr LONG kBufferAlignment = 64;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

} // namespace

CSoundSourcePin::CSoundSourcePin(CBaseFilter *pFilter, CCritSec *pLock, CPcmPipeline *pStream, HRESULT *phr)
    : CBaseOutputPin(NAME("Sound source output"), pFilter, pLock, phr, u"Output"), m_pStream(pStream)
{}

// Destroying a std::thread that is still joinable ends the process, so both are joined here in
// case the pin goes away without Inactive.
CSoundSourcePin::~CSoundSourcePin()
{
    m_bStopStreaming = true;
    m_queue.Interrupt();
    if (m_readThread.joinable()) {
        m_readThread.join();
    }
    if (m_deliverThread.joinable()) {
        m_deliverThread.join();
    }
}

STDMETHODIMP CSoundSourcePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Position 0 is the only type. Its fields come from the stream at the time of the call: 4 bytes
// per frame at 44100 Hz give 176400 bytes per second.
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
    wfx.nChannels = static_cast<WORD>(m_pStream->Channels());
    wfx.nSamplesPerSec = static_cast<DWORD>(m_pStream->Rate());
    wfx.wBitsPerSample = static_cast<WORD>(m_pStream->Bits());
    wfx.nBlockAlign = static_cast<WORD>(m_pStream->BytesPerFrame());
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    pMediaType->SetSampleSize(wfx.nBlockAlign);
    pMediaType->SetTemporalCompression(FALSE);
    return pMediaType->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof wfx) ? S_OK : E_OUTOFMEMORY;
}

// Accepts nothing but an exact match with the offered type, since the samples are filled in that
// format and never converted here.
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

// Raises each requested value to the pin's minimum and keeps a larger one. At 4 bytes per frame a
// buffer is 65536 bytes. A smaller grant will do as long as one frame fits, because ReadOneSample
// takes the capacity from the sample itself.
HRESULT CSoundSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
    CheckPointer(pAlloc, E_POINTER);
    CheckPointer(pRequest, E_POINTER);
    pRequest->cBuffers = pRequest->cBuffers > kSampleBuffers ? pRequest->cBuffers : kSampleBuffers;
    const LONG cbWanted = static_cast<LONG>(kFramesPerSample * m_pStream->BytesPerFrame());
    pRequest->cbBuffer = pRequest->cbBuffer > cbWanted ? pRequest->cbBuffer : cbWanted;
    pRequest->cbAlign = pRequest->cbAlign > kBufferAlignment ? pRequest->cbAlign : kBufferAlignment;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < m_pStream->BytesPerFrame() ? E_FAIL : S_OK;
}

HRESULT CSoundSourcePin::Active()
{
    const HRESULT hr = CBaseOutputPin::Active();
    // With the threads already running there is nothing to start; assigning to a joinable
    // std::thread would end the process.
    if (FAILED(hr) || m_readThread.joinable()) {
        return hr;
    }
    ALLOCATOR_PROPERTIES props{};
    m_pAllocator->GetProperties(&props);
    // Every buffer can wait in the queue, with the end entry behind them. Once all
    // but the one being delivered wait, the reader sleeps until no more than a
    // quarter wait: each wake-up costs the delivering thread a system call, and
    // reading a buffer takes far less time than converting one.
    const auto nBuffers = static_cast<size_t>(props.cBuffers > 0 ? props.cBuffers : 1);
    // Four buffers give a capacity of 5, a high mark of 3 and a low mark of 1. The extra place
    // means Push need not wait: at most every sample and one end entry are queued. A single buffer
    // gives marks of 0, so the reader waits until the queue is empty.
    m_queue.Reset(nBuffers + 1, nBuffers - 1, nBuffers / 4);
    // Reset before the threads start, while nothing else uses the plain fields among these.
    m_bStopStreaming = false;
    m_bDeliveryEnded = false;
    m_deliveryCause = {};
    m_nFramesRead = 0;
    m_readThread = std::thread(&CSoundSourcePin::ReadLoop, this);
    m_deliverThread = std::thread(&CSoundSourcePin::DeliverLoop, this);
    return hr;
}

HRESULT CSoundSourcePin::Inactive()
{
    // The flag goes first so that a woken reader sees it on its next round. Interrupt then frees a
    // reader asleep in WaitForRoom.
    m_bStopStreaming = true;
    m_queue.Interrupt();
    // Decommitting the allocator releases a reading thread waiting for a free buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // The reader is joined first: once it has returned, its end entry is in the queue and the
    // delivery thread cannot wait in Pop for good.
    if (m_readThread.joinable()) {
        m_readThread.join();
    }
    if (m_deliverThread.joinable()) {
        m_deliverThread.join();
    }
    return hr;
}

void CSoundSourcePin::ReadLoop()
{
    HRESULT hr = S_OK;
    while (hr == S_OK) {
        hr = m_bStopStreaming || m_bDeliveryEnded ? VFW_E_NOT_COMMITTED : ReadOneSample();
    }
    // ReadOneSample has queued the end entry itself for S_FALSE; other results are queued here.
    // Exactly one must follow the samples, since DeliverLoop and DrainQueue pop until they meet
    // it.
    if (hr != S_FALSE) {
        m_queue.Push({nullptr, hr});
    }
}

HRESULT CSoundSourcePin::ReadOneSample()
{
    m_queue.WaitForRoom();
    IMediaSample *pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE *pData = nullptr;
    hr = pSample->GetPointer(&pData);
    // Whole frames only: 65536 bytes at 4 bytes per frame hold 16384.
    const int64_t nCapacity = pSample->GetSize() / m_pStream->BytesPerFrame();
    const int64_t nFrames = SUCCEEDED(hr) ? m_pStream->Read(pData, nCapacity) : 0;
    if (SUCCEEDED(hr) && nFrames < 0) {
        hr = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    // The sample was not queued, so its reference is given back here. Zero frames without an error
    // is the regular end of the input.
    if (FAILED(hr) || nFrames == 0) {
        pSample->Release();
        if (SUCCEEDED(hr)) {
            m_queue.Push({nullptr, S_FALSE});
            return S_FALSE;
        }
        return hr;
    }
    // Both times come from the running frame count, so rounding does not add up and each start
    // equals the previous stop. At 44100 Hz, frame 16384 is 3715192 and frame 32768 is 7430385,
    // not twice the first.
    REFERENCE_TIME tStart = FrameTime(m_nFramesRead);
    REFERENCE_TIME tStop = FrameTime(m_nFramesRead + nFrames);
    pSample->SetTime(&tStart, &tStop);
    pSample->SetSyncPoint(TRUE);
    pSample->SetActualDataLength(static_cast<LONG>(nFrames * m_pStream->BytesPerFrame()));
    m_nFramesRead += nFrames;
    // The reference passes to the queue with the sample; the delivery thread releases it.
    m_queue.Push({pSample, S_OK});
    return S_OK;
}

void CSoundSourcePin::DeliverLoop()
{
    HRESULT hr = S_OK;
    CQueuedSample item = m_queue.Pop();
    for (; item.pSample != nullptr; item = m_queue.Pop()) {
        const LONG cbData = item.pSample->GetActualDataLength();
        hr = Deliver(item.pSample);
        if (FAILED(hr)) {
            // Taken right after Deliver and on the same thread, because the calls that follow may
            // change the last error and errno.
            m_deliveryCause = CFailureCause::OfThisThread();
        }
        item.pSample->Release();
        m_nFramesDelivered += cbData / m_pStream->BytesPerFrame();
        if (hr != S_OK) {
            // A failure, or S_FALSE from the receiver asking for no more data.
            m_bDeliveryEnded = true;
            break;
        }
    }
    // After a break the pointer is still set although the sample has been released; it only tells
    // that the loop ended early and is not followed.
    if (item.pSample == nullptr) {
        hr = item.hrEnd;
    } else {
        // Releasing the queued samples gives buffers back to a reader waiting for one; it then
        // sees m_bDeliveryEnded and queues its end entry.
        DrainQueue();
    }
    // Both the end of the input and a receiver that wants no more data arrive here as S_FALSE and
    // are answered with an end of stream.
    if (hr == S_FALSE) {
        // A refused end of stream means EC_COMPLETE will never come: abort instead.
        hr = DeliverEndOfStream();
    }
    // VFW_E_NOT_COMMITTED: the graph is stopping, which is no failure of the stream.
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED && !m_bStopStreaming) {
        FailStream(hr);
    }
}

void CSoundSourcePin::DrainQueue()
{
    for (CQueuedSample item = m_queue.Pop(); item.pSample != nullptr; item = m_queue.Pop()) {
        item.pSample->Release();
    }
}

void CSoundSourcePin::FailStream(HRESULT hr)
{
    HRESULT hrNone = S_OK;
    // The exchange succeeds only while S_OK is stored, so the first failure stays.
    m_hrStream.compare_exchange_strong(hrNone, hr);
    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
}

REFERENCE_TIME CSoundSourcePin::FrameTime(int64_t nFrame) const
{
    // Saturates instead of overflowing, whatever frame count a reader reports.
    constexpr REFERENCE_TIME kLatest = INT64_MAX;
    const int64_t nRate = m_pStream->Rate();
    const int64_t nSeconds = nFrame / nRate;
    if (nFrame < 0 || nSeconds >= kLatest / kUnitsPerSecond) {
        return nFrame < 0 ? 0 : kLatest;
    }
    // Seconds and remainder are scaled apart to keep the products small: frame 110250 at 44100 Hz
    // is 2 s and 22050 frames, 20000000 + 5000000 = 25000000. Fractions of a unit are cut off. The
    // rate must not be zero.
    return nSeconds * kUnitsPerSecond + nFrame % nRate * kUnitsPerSecond / nRate;
}

STDMETHODIMP CSoundSourcePin::GetCapabilities(DWORD *pCapabilities)
{
    CheckPointer(pCapabilities, E_POINTER);
    // A negative ExpectedFrames means an unknown length; then only the current position is
    // offered.
    const DWORD dwKnownLength = AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetStopPos;
    *pCapabilities = AM_SEEKING_CanGetCurrentPos | (m_pStream->ExpectedFrames() >= 0 ? dwKnownLength : 0u);
    return S_OK;
}

STDMETHODIMP CSoundSourcePin::CheckCapabilities(DWORD *pCapabilities)
{
    CheckPointer(pCapabilities, E_POINTER);
    DWORD dwHave = 0;
    GetCapabilities(&dwHave);
    const DWORD dwAsked = *pCapabilities;
    *pCapabilities &= dwHave;
    // S_OK when all that was asked for is there, S_FALSE when only part is, E_FAIL when none is.
    // Asking for nothing gives S_OK.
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
    if (m_pStream->ExpectedFrames() < 0) {
        return E_NOTIMPL;
    }
    *pDuration = FrameTime(m_pStream->ExpectedFrames());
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
    // A null format stands for the current one, which can only be media time, so a valid
    // conversion is a plain copy.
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
    // With an unknown length this returns E_NOTIMPL, though the current position has been stored
    // by then.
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
