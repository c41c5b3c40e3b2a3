/*
 * Walks a filter's pins and a pin's media types as COM enumerators. Each enumerator keeps a
 * position and a counted reference to the object it walks, and it asks that object for items on
 * each call instead of keeping a snapshot. Next hands out referenced pins or allocated media
 * types, which the caller must release or free. Clone starts a separate enumerator at the same
 * position.
 */
#include <qbase/enum_pins.h>

#include <new>

// The count starts at one for the creator, which is why Clone calls no AddRef.
CEnumPins::CEnumPins(CBaseFilter *pFilter, ULONG iPosition) : m_cRef(1), m_pFilter(pFilter), m_Position(iPosition)
{
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IEnumPins) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IEnumPins *>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    const LONG lRef = --m_cRef;
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched)
{
    CheckPointer(ppPins, E_POINTER);
    // With several slots the caller needs pcFetched to know how many were filled; for a single
    // one, S_OK or S_FALSE is enough.
    if (pcFetched == nullptr && cPins > 1) {
        return E_INVALIDARG;
    }
    ULONG cFetched = 0;
    const auto cTotal = static_cast<ULONG>(m_pFilter->GetPinCount());
    while (cFetched < cPins && m_Position < cTotal) {
        // The position also moves past a null pin, which is not counted as fetched, so the loop
        // always makes progress.
        CBasePin *pPin = m_pFilter->GetPin(static_cast<int>(m_Position++));
        if (pPin == nullptr) {
            continue;
        }
        ppPins[cFetched] = pPin;
        pPin->AddRef();
        cFetched++;
    }
    if (pcFetched != nullptr) {
        *pcFetched = cFetched;
    }
    return cFetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    const auto cTotal = static_cast<ULONG>(m_pFilter->GetPinCount());
    // The position is capped at cTotal first, since the unsigned subtraction would wrap if the
    // filter now has fewer pins. With 5 pins and position 3, two are left: Skip(2) moves to 5 and
    // returns S_OK, while Skip(3) also stops at 5 but returns S_FALSE.
    if (cPins > cTotal - (m_Position < cTotal ? m_Position : cTotal)) {
        m_Position = cTotal;
        return S_FALSE;
    }
    m_Position += cPins;
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins **ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, m_Position);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin *pPin, ULONG iPosition) : m_cRef(1), m_pPin(pPin), m_Position(iPosition)
{
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IEnumMediaTypes) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IEnumMediaTypes *>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    const LONG lRef = --m_cRef;
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched)
{
    CheckPointer(ppMediaTypes, E_POINTER);
    if (pcFetched == nullptr && cMediaTypes > 1) {
        return E_INVALIDARG;
    }
    ULONG cFetched = 0;
    while (cFetched < cMediaTypes) {
        CMediaType mt;
        if (m_pPin->GetMediaType(static_cast<int>(m_Position), &mt) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE *pCopy = CreateMediaType(&mt);
        if (pCopy == nullptr) {
            break;
        }
        // Advances only once the copy exists, so after a failed allocation the next call tries the
        // same type again.
        m_Position++;
        ppMediaTypes[cFetched++] = pCopy;
    }
    if (pcFetched != nullptr) {
        *pcFetched = cFetched;
    }
    return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

// There is no count to compare with, so each position is probed with GetMediaType. On S_FALSE the
// position stays at the first index that gave no type.
STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    while (cMediaTypes > 0) {
        CMediaType mt;
        if (m_pPin->GetMediaType(static_cast<int>(m_Position), &mt) != S_OK) {
            return S_FALSE;
        }
        m_Position++;
        cMediaTypes--;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes **ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, m_Position);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}
