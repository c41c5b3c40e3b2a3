/*
 * Gives the tests two small filters and a graph whose behaviour they can steer and observe. The
 * renderer pin logs each connection step before returning its preset result, and later adds up the
 * bytes of the samples it accepts. The source's worker fills buffers until its sample count is
 * reached, then raises an atomic flag as it ends. Pause on the source clears that flag before the
 * worker starts and can wait on it afterwards.
 */
#include "test_filters.h"

#include <cstring>

namespace {

constexpr CLSID CLSID_TestRenderer = {0x6A0B1C2D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr CLSID CLSID_TestSource = {0x6A0B1C2E, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

} // namespace

CMediaType MakePcmMediaType()
{
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // One frame is 2 channels of 2 bytes, so the block size is 4 and the rate 44100 * 4 = 176400
    // bytes per second.
    WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    mt.SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx));
    return mt;
}

CTestRendererPin::CTestRendererPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr)
    : CRenderedInputPin(NAME("Test renderer pin"), pFilter, pLock, phr, u"In")
{}

HRESULT CTestRendererPin::CheckMediaType(const CMediaType *)
{
    m_log.emplace_back("Check");
    return m_hrCheck;
}

HRESULT CTestRendererPin::SetMediaType(const CMediaType *pmt)
{
    m_log.emplace_back("Set");
    // A preset failure returns before the base class is called, so the pin does not take on the
    // type.
    return FAILED(m_hrSet) ? m_hrSet : CRenderedInputPin::SetMediaType(pmt);
}

HRESULT CTestRendererPin::CompleteConnect(IPin *)
{
    m_log.emplace_back("Complete");
    return m_hrComplete;
}

HRESULT CTestRendererPin::BreakConnect()
{
    m_log.emplace_back("Break");
    return CRenderedInputPin::BreakConnect();
}

STDMETHODIMP CTestRendererPin::Receive(IMediaSample *pSample)
{
    // The base class checks the streaming state first, so a stopped or flushing pin gives its own
    // result and m_hrReceive shows only for samples that would have been accepted.
    const HRESULT hr = CRenderedInputPin::Receive(pSample);
    if (hr != S_OK || FAILED(m_hrReceive)) {
        return hr != S_OK ? hr : m_hrReceive;
    }
    m_cbReceived += pSample->GetActualDataLength();
    return S_OK;
}

CTestRenderer::CTestRenderer()
    : CBaseFilter(NAME("Test renderer"), nullptr, &m_csFilter, CLSID_TestRenderer), m_pin(this, &m_csFilter, nullptr)
{}

CTestRenderer *CTestRenderer::Create()
{
    auto *pRenderer = new CTestRenderer();
    // A new object starts at zero references; this one belongs to the caller.
    pRenderer->NonDelegatingAddRef();
    return pRenderer;
}

CTestSourceStream::CTestSourceStream(HRESULT *phr, CSource *pSource)
    : CSourceStream(NAME("Test source stream"), phr, pSource, u"Out")
{}

HRESULT CTestSourceStream::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    if (iPosition != 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *pMediaType = MakePcmMediaType();
    return S_OK;
}

HRESULT CTestSourceStream::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
    pRequest->cBuffers = 2;
    pRequest->cbBuffer = m_cbSample;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // The allocator may grant less than was asked. FillBuffer writes m_cbSample bytes without
    // looking at the buffer size, so a smaller buffer must be refused here.
    return actual.cbBuffer < m_cbSample ? E_FAIL : S_OK;
}

HRESULT CTestSourceStream::FillBuffer(IMediaSample *pSample)
{
    // S_FALSE tells the worker loop that the stream has ended. With 5 samples, numbers 0 to 4 are
    // delivered.
    if (m_iSample == m_cSamples) {
        return S_FALSE;
    }
    BYTE *pData = nullptr;
    pSample->GetPointer(&pData);
    // Each sample is filled with its own number, which wraps: sample 256 holds zeros again.
    std::memset(pData, static_cast<int>(m_iSample & 0xFF), static_cast<size_t>(m_cbSample));
    m_iSample++;
    return pSample->SetActualDataLength(m_cbSample);
}

HRESULT CTestSourceStream::OnThreadCreate()
{
    // Restarts the count so that each run delivers the full number of samples.
    m_iSample = 0;
    return m_hrStart;
}

HRESULT CTestSourceStream::OnThreadDestroy()
{
    m_bWorkerEnded = true;
    m_bWorkerEnded.notify_all();
    return S_OK;
}

CTestSource::CTestSource() : CSource(NAME("Test source"), nullptr, CLSID_TestSource), m_pStream(nullptr)
{
    HRESULT hr = S_OK;
    // The stream adds itself to the source's pins in its constructor and the CSource destructor
    // deletes it, so m_pStream does not own it.
    m_pStream = new CTestSourceStream(&hr, this);
}

CTestSource *CTestSource::Create()
{
    auto *pSource = new CTestSource();
    pSource->NonDelegatingAddRef();
    return pSource;
}

STDMETHODIMP CTestSource::Pause()
{
    const bool bStarting = m_State == State_Stopped;
    if (bStarting) {
        // Must come before CSource::Pause: cleared later, it could wipe out the signal of a worker
        // that had already finished, and the wait below would never return.
        m_pStream->m_bWorkerEnded = false;
    }
    const HRESULT hr = CSource::Pause();
    // After a failed start there may be no worker to raise the flag, so only a success is waited
    // for.
    if (bStarting && m_bPauseAwaitsWorker && SUCCEEDED(hr)) {
        m_pStream->m_bWorkerEnded.wait(false);
    }
    return hr;
}

STDMETHODIMP CRecordingGraph::QueryInterface(REFIID riid, void **ppv)
{
    if (IsEqualIID(riid, IID_IMediaEventSink)) {
        *ppv = static_cast<IMediaEventSink *>(this);
        return S_OK;
    }
    // IUnknown is reachable through both bases; answering with the IFilterGraph one each time
    // keeps the object's identity stable. No reference is added because the test owns the graph.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
        *ppv = static_cast<IFilterGraph *>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CRecordingGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    m_events.push_back({EventCode, EventParam1, EventParam2});
    return S_OK;
}
