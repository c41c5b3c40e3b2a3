/*
 * Connects an output pin to an input pin's sample transport and sends data downstream.
 * CheckConnect obtains IMemInputPin, CompleteConnect then settles the allocator through it, and
 * Active commits that allocator so that GetDeliveryBuffer can supply samples for Deliver. Samples
 * travel through m_pInputPin, whereas end of stream, flushes and segments go to the connected
 * IPin.
 */
#include <qbase/base_output_pin.h>

#include <qbase/mem_allocator.h>

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT), m_pAllocator(nullptr), m_pInputPin(nullptr)
{}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
    }
}

HRESULT CBaseOutputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) {
        return hr;
    }
    // Each connection attempt comes through here, so an interface left from an earlier one is
    // released before the pointer is overwritten.
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&m_pInputPin));
    return hr;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin *) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::BreakConnect()
{
    // If the decommit fails, the allocator and the input interface are both kept, and the caller
    // sees the pin as still connected.
    const HRESULT hr = ReleaseAllocator(&m_pAllocator);
    if (FAILED(hr)) {
        return hr;
    }
    ReleaseAndClear(&m_pInputPin);
    return NOERROR;
}

HRESULT CBaseOutputPin::Active()
{
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = false;
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

namespace {

// Sizes the allocator and tells the input pin; releases it on failure.
HRESULT OfferAllocator(CBaseOutputPin *pPin, IMemInputPin *pInput, IMemAllocator **ppAlloc,
                       ALLOCATOR_PROPERTIES *pProps)
{
    HRESULT hr = pPin->DecideBufferSize(*ppAlloc, pProps);
    if (SUCCEEDED(hr)) {
        hr = pInput->NotifyAllocator(*ppAlloc, FALSE);
        if (SUCCEEDED(hr)) {
            return NOERROR;
        }
    }
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
    return hr;
}

} // namespace

// Tries the input pin's allocator first and one of its own second; either must pass
// DecideBufferSize and NotifyAllocator. *ppAlloc is overwritten without a release, so it must not
// hold a reference on entry.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc)
{
    CheckPointer(pPin, E_POINTER);
    CheckPointer(ppAlloc, E_POINTER);
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES prop = {};
    // The result is ignored because an input pin may have no requirements, as CBaseInputPin does
    // with E_NOTIMPL. prop then stays zero and only the alignment is raised, from 0 to 1.
    pPin->GetAllocatorRequirements(&prop);
    if (prop.cbAlign == 0) {
        prop.cbAlign = 1;
    }
    HRESULT hr = pPin->GetAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = OfferAllocator(this, pPin, ppAlloc, &prop);
        if (SUCCEEDED(hr)) {
            return hr;
        }
    }
    hr = InitAllocator(ppAlloc);
    if (FAILED(hr)) {
        return hr;
    }
    return OfferAllocator(this, pPin, ppAlloc, &prop);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator **ppAlloc) { return CreateMemoryAllocator(ppAlloc); }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                                          DWORD dwFlags)
{
    CheckPointer(ppSample, E_POINTER);
    if (m_pAllocator == nullptr) {
        *ppSample = nullptr;
        return E_NOINTERFACE;
    }
    // Waits for a free sample unless dwFlags forbids it; the Decommit in Inactive ends such a wait
    // with a failure. The caller must release the sample, as Deliver does not.
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *pSample)
{
    if (m_pInputPin == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

// These notifications flow downstream, so an output pin is their sender and refuses to receive
// them.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
