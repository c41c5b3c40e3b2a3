/*
 * Negotiates the connection between two pins and keeps its result: the peer in m_Connected, with a
 * reference, and the agreed type in m_mt. Connect runs on one pin and goes through AgreeMediaType
 * and TryMediaTypes to AttemptConnection, which calls ReceiveConnection on the other. Both sides
 * run CheckConnect, CheckMediaType, SetMediaType and CompleteConnect in that order, and
 * BreakConnect undoes a failed attempt. Derived pins shape the outcome by overriding these steps.
 * Connecting and disconnecting happen under m_pLock.
 */
#include <qbase/base_pin.h>

#include <new>

#include <qbase/enum_pins.h>

#include "wide_string.h"

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(WideDuplicate(pName)), m_Connected(nullptr), m_dir(dir), m_pLock(pLock),
      m_bRunTimeError(false), m_bCanReconnectWhenActive(FALSE), m_bTryMyTypesFirst(false), m_pFilter(pFilter),
      m_tStart(0), m_tStop(0x7FFFFFFFFFFFFFFF), m_dRate(1.0)
{
    // A null pName is allowed and leaves the pin unnamed; only a failed copy of a given name is an
    // error.
    if (pName != nullptr && m_pName == nullptr && phr != nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin() { delete[] m_pName; }

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IPin)) {
        return GetInterface(static_cast<IPin *>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The pin has no reference count of its own: it lives as long as its filter.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt)
{
    CheckPointer(pReceivePin, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    if (m_Connected != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive) {
        return VFW_E_NOT_STOPPED;
    }
    if (pmt == nullptr) {
        return AgreeMediaType(pReceivePin, nullptr);
    }
    HRESULT hr = S_OK;
    const CMediaType mt(*pmt, &hr);
    if (FAILED(hr)) {
        return hr;
    }
    return AgreeMediaType(pReceivePin, &mt);
}

// A complete type is tried once, as it stands. With a partial type or none, both pins' type lists
// are searched, and pmt only filters them.
HRESULT CBasePin::AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt)
{
    if (pmt != nullptr && !pmt->IsPartial()) {
        return AttemptConnection(pReceivePin, pmt);
    }
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; i++) {
        // With m_bTryMyTypesFirst false, pass 0 gives true and asks the other pin, pass 1 gives
        // false and asks this one; with the flag true the order is reversed.
        const bool bTheirs = (i == 0) != m_bTryMyTypesFirst;
        IEnumMediaTypes *pEnum = nullptr;
        const HRESULT hrEnum = bTheirs ? pReceivePin->EnumMediaTypes(&pEnum) : EnumMediaTypes(&pEnum);
        if (FAILED(hrEnum)) {
            continue;
        }
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) {
            return NOERROR;
        }
        // Keep a failure that says more than "type refused".
        if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) {
            hrFailure = hr;
        }
    }
    return hrFailure;
}

// Returns at the first type that connects. Otherwise the last specific failure is reported: if
// three types give VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ALLOCATOR and E_FAIL, the result is
// VFW_E_NO_ALLOCATOR.
HRESULT CBasePin::TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum)
{
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE *pMediaType = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pMediaType, &cFetched) != S_OK || cFetched != 1) {
            return hrFailure;
        }
        HRESULT hr = S_OK;
        // The enumerator's type belongs to the caller, so it is copied and freed here, before any
        // of the exits below.
        const CMediaType mt(*pMediaType, &hr);
        DeleteMediaType(pMediaType);
        if (FAILED(hr)) {
            return hr;
        }
        if (pmt != nullptr && !mt.MatchesPartial(pmt)) {
            continue;
        }
        hr = AttemptConnection(pReceivePin, &mt);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) {
            hrFailure = hr;
        }
    }
}

HRESULT CBasePin::AttemptConnection(IPin *pReceivePin, const CMediaType *pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // Only S_OK accepts the type; S_FALSE is a refusal although it is a success code.
    if (hr == S_OK) {
        // Set before the peer is called, so that this pin already answers ConnectedTo while the
        // peer runs its ReceiveConnection.
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(static_cast<IPin *>(this), pmt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr)) {
                    return hr;
                }
                // The peer has already accepted and holds a reference to this pin, so it has to be
                // told to let go.
                pReceivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        // Vague refusals are unified, S_FALSE included; passing that on would look like a
        // successful connection.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    BreakConnect();
    return hr;
}

// The accepting half of AttemptConnection. It does not call back to Disconnect the connector on
// failure; the returned error makes the connector undo its own side.
STDMETHODIMP CBasePin::ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
    CheckPointer(pConnector, E_POINTER);
    CheckPointer(pmt, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    if (m_Connected != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive) {
        return VFW_E_NOT_STOPPED;
    }
    // From here on every failure has to pass through BreakConnect, because CheckConnect may
    // already have acquired something, such as the IMemInputPin of an output pin.
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    HRESULT hrCopy = S_OK;
    const CMediaType mt(*pmt, &hrCopy);
    if (FAILED(hrCopy)) {
        BreakConnect();
        return hrCopy;
    }
    hr = CheckMediaType(&mt);
    if (hr != S_OK) {
        BreakConnect();
        if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
            hr = VFW_E_TYPE_NOT_ACCEPTED;
        }
        return hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) {
            return NOERROR;
        }
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Ends this side only; the peer keeps its reference until its own Disconnect is called.
STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock cObjectLock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    return DisconnectInternal();
}

// Expects the caller to hold m_pLock. S_FALSE means there was no connection. When BreakConnect
// fails, m_Connected is left in place, so the call can be repeated.
HRESULT CBasePin::DisconnectInternal()
{
    if (m_Connected == nullptr) {
        return S_FALSE;
    }
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin **pPin)
{
    CheckPointer(pPin, E_POINTER);
    *pPin = m_Connected;
    if (m_Connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *pmt)
{
    CheckPointer(pmt, E_POINTER);
    CAutoLock cObjectLock(m_pLock);
    if (m_Connected == nullptr) {
        // Zeroed so that a caller who frees the type despite the error finds no format block.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO *pInfo)
{
    CheckPointer(pInfo, E_POINTER);
    // The caller has to release pFilter.
    pInfo->pFilter = m_pFilter;
    if (m_pFilter != nullptr) {
        m_pFilter->AddRef();
    }
    WideCopyTruncate(pInfo->achName, MAX_PIN_NAME, m_pName);
    pInfo->dir = m_dir;
    return NOERROR;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION *pPinDir)
{
    CheckPointer(pPinDir, E_POINTER);
    *pPinDir = m_dir;
    return NOERROR;
}

// An unnamed pin yields an empty string, not an error. The string is a copy that the caller frees
// with CoTaskMemFree.
STDMETHODIMP CBasePin::QueryId(LPWSTR *Id) { return AMGetWideString(m_pName != nullptr ? m_pName : u"", Id); }

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE *pmt)
{
    CheckPointer(pmt, E_POINTER);
    HRESULT hr = S_OK;
    const CMediaType mt(*pmt, &hr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = CheckMediaType(&mt);
    // A failed check means "not accepted" and becomes S_FALSE; only a failure to copy the type is
    // returned as an error.
    return FAILED(hr) ? S_FALSE : hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes **ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : NOERROR;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// The segment is only recorded here; a filter that passes data on must forward it itself, for
// example with DeliverNewSegment.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

HRESULT CBasePin::SetMediaType(const CMediaType *pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin *pPin)
{
    PIN_DIRECTION pd;
    const HRESULT hr = pPin->QueryDirection(&pd);
    if (FAILED(hr)) {
        return hr;
    }
    return pd == m_dir ? VFW_E_INVALID_DIRECTION : NOERROR;
}

// Overrides must cope with a half-made connection, since this is called even when CheckConnect
// itself has failed.
HRESULT CBasePin::BreakConnect() { return NOERROR; }

HRESULT CBasePin::CompleteConnect(IPin *) { return NOERROR; }

HRESULT CBasePin::GetMediaType(int, CMediaType *) { return E_UNEXPECTED; }

HRESULT CBasePin::ReleaseAllocator(IMemAllocator **ppAllocator)
{
    if (*ppAllocator == nullptr) {
        return S_OK;
    }
    // Decommitted before the release because the other pin may still hold the allocator, which
    // would otherwise stay committed. On failure the pointer and its reference are kept.
    const HRESULT hr = (*ppAllocator)->Decommit();
    if (FAILED(hr)) {
        return hr;
    }
    ReleaseAndClear(ppAllocator);
    return S_OK;
}
