/*
 * Base for filters that produce their own data. CSource keeps the list of output pins under the
 * state lock, and each CSourceStream adds itself on construction and removes itself on
 * destruction. Active starts one worker thread per pin, which repeatedly gets a buffer, has
 * FillBuffer fill it and delivers it. Stopping must decommit the allocator before joining the
 * thread, because the worker may be waiting for a free buffer.
 */
#include <qbase/source.h>

#include <algorithm>
#include <new>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT *) : CSource(pName, lpunk, clsid) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource()
{
    // Each pin removes itself from m_paStreams.
    while (!m_paStreams.empty()) {
        // The destructor erases the entry from the vector, so back() is read afresh on each pass;
        // an iterator held across the delete would be invalid.
        delete m_paStreams.back();
    }
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

CBasePin *CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    // Any index outside 0 to size - 1 gives null. The pin is otherwise returned without an added
    // reference.
    if (n < 0 || n >= static_cast<int>(m_paStreams.size())) {
        return nullptr;
    }
    return m_paStreams[static_cast<size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream *pStream)
{
    CAutoLock lock(&m_cStateLock);
    try {
        m_paStreams.push_back(pStream);
    } catch (const std::bad_alloc &) {
        // Turns the exception into a result code, which the pin's constructor passes on through
        // phr.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream *pStream)
{
    CAutoLock lock(&m_cStateLock);
    const auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pStream);
    if (it == m_paStreams.end()) {
        // Reached for a pin that is not in the list, for example one whose AddPin failed.
        return S_FALSE;
    }
    m_paStreams.erase(it);
    return S_OK;
}

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT *phr, CSource *pms, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms)
{
    // Only a failure is stored, so an error already reported by the base constructor is not
    // overwritten with success.
    const HRESULT hr = pms->AddPin(this);
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
}

CSourceStream::~CSourceStream()
{
    // Destroying a std::thread that is still joinable ends the process, so a worker left running
    // is joined here. Decommitting first releases it from a wait for a buffer.
    if (m_Thread.joinable()) {
        if (m_pAllocator != nullptr) {
            m_pAllocator->Decommit();
        }
        m_Thread.join();
    }
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType *pMediaType)
{
    CMediaType mt;
    // Only the type at index 0 is accepted; a pin offering several types has to override this.
    if (GetMediaType(0, &mt) != S_OK) {
        return E_FAIL;
    }
    return mt == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Active()
{
    // The base commits the allocator, so this has to come before the worker asks for its first
    // buffer.
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    // Activating twice keeps the existing worker; assigning over a joinable thread would end the
    // process.
    if (m_Thread.joinable()) {
        return S_OK;
    }
    try {
        m_Thread = std::thread(&CSourceStream::ThreadProc, this);
    } catch (const std::system_error &) {
        // Undoes the activation, since no worker exists to use the committed buffers.
        CBaseOutputPin::Inactive();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    // Decommitting makes a GetDeliveryBuffer on the worker fail, which ends its loop.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    return hr;
}

void CSourceStream::ThreadProc()
{
    const HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
    } else {
        DoBufferProcessingLoop();
    }
    OnThreadDestroy();
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    for (;;) {
        IMediaSample *pSample = nullptr;
        if (FAILED(GetDeliveryBuffer(&pSample, nullptr, nullptr, 0))) {
            // Decommitted: the filter is stopping.
            return S_OK;
        }
        HRESULT hr = FillBuffer(pSample);
        // S_OK means a filled sample. Any other result, such as S_FALSE at the end of the data,
        // skips delivery and leads to the end-of-stream call below.
        if (hr == S_OK) {
            hr = Deliver(pSample);
            // The sample goes back on each path; one kept here would drain the pool until
            // GetDeliveryBuffer blocks.
            pSample->Release();
            // S_FALSE from downstream ends the loop quietly, with neither an error event nor an
            // end of stream.
            if (hr == S_OK) {
                continue;
            }
            // A failing downstream pin ends the stream; the graph hears of it
            // so that a host waiting for completion does not wait forever.
            if (FAILED(hr)) {
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            }
            return hr;
        }
        pSample->Release();
        if (FAILED(hr)) {
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        }
        DeliverEndOfStream();
        return hr;
    }
}
