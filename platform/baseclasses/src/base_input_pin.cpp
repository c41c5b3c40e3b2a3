/*
 * Guards the entry of samples into a filter and keeps the allocator they come from. GetAllocator
 * creates an allocator on demand, NotifyAllocator replaces it with the one the output pin settled
 * on, and Inactive decommits it. Flushing and a refused format are remembered in m_bFlushing and
 * m_bRunTimeError; CheckStreaming turns these and the stopped state into the result that Receive
 * returns before it looks at a sample.
 */
#include <qbase/base_input_pin.h>

#include <qbase/mem_allocator.h>

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT), m_pAllocator(nullptr), m_bReadOnly(FALSE),
      m_bFlushing(FALSE)
{}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMemInputPin)) {
        return GetInterface(static_cast<IMemInputPin *>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator **ppAllocator)
{
    CheckPointer(ppAllocator, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    if (m_pAllocator == nullptr) {
        const HRESULT hr = CreateMemoryAllocator(&m_pAllocator);
        if (FAILED(hr)) {
            *ppAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return NOERROR;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly)
{
    CheckPointer(pAllocator, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    IMemAllocator *pOldAllocator = m_pAllocator;
    // Referenced before the old one is released, since the output pin often hands back the very
    // allocator it got from GetAllocator.
    pAllocator->AddRef();
    m_pAllocator = pAllocator;
    if (pOldAllocator != nullptr) {
        pOldAllocator->Release();
    }
    m_bReadOnly = static_cast<BYTE>(bReadOnly != FALSE);
    return NOERROR;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) { return E_NOTIMPL; }

STDMETHODIMP CBaseInputPin::Receive(IMediaSample *pSample)
{
    CheckPointer(pSample, E_POINTER);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    AM_MEDIA_TYPE *pmt = nullptr;
    // A sample carries a type only when the format changes; without one there is nothing more to
    // check.
    if (pSample->GetMediaType(&pmt) != S_OK || pmt == nullptr) {
        return NOERROR;
    }
    // The copy lets the sample's type be freed at once. A failed copy skips CheckMediaType and
    // ends in the same error path as a refused type.
    const CMediaType mt(*pmt, &hr);
    DeleteMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(&mt);
    }
    if (hr == S_OK) {
        return NOERROR;
    }
    // A format change the pin cannot take ends the stream with an error.
    m_bRunTimeError = true;
    EndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

// Stops at the first result other than S_OK and does not count that sample: if the second of three
// gives S_FALSE, *nSamplesProcessed is 1 and S_FALSE is returned.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample **pSamples, LONG nSamples, LONG *nSamplesProcessed)
{
    CheckPointer(pSamples, E_POINTER);
    CheckPointer(nSamplesProcessed, E_POINTER);
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (*nSamplesProcessed < nSamples) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK) {
            break;
        }
        (*nSamplesProcessed)++;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock cObjectLock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock cObjectLock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    m_bFlushing = FALSE;
    return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect() { return ReleaseAllocator(&m_pAllocator); }

// Flushing yields S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK. A runtime
// error lasts until EndFlush or Inactive clears it.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (m_bFlushing) {
        return S_FALSE;
    }
    if (m_bRunTimeError) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}
