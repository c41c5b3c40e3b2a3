/*
 * Walks a private copy of a filter list, so later changes to the graph do not disturb an
 * enumeration. The constructor references each filter and the destructor gives those references
 * back, which keeps the copied pointers valid for the enumerator's whole life. Next and Skip
 * advance one position and stop at the end of the list.
 */
#include "enum_filters.h"

#include <new>

CEnumFilters::CEnumFilters(const std::vector<IBaseFilter *> &filters, size_t iPosition)
    : m_Filters(filters), m_Position(iPosition)
{
    for (IBaseFilter *pFilter : m_Filters) {
        pFilter->AddRef();
    }
}

CEnumFilters::~CEnumFilters()
{
    for (IBaseFilter *pFilter : m_Filters) {
        pFilter->Release();
    }
}

STDMETHODIMP CEnumFilters::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumFilters)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumFilters *>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CEnumFilters::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CEnumFilters::Release()
{
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CEnumFilters::Next(ULONG cFilters, IBaseFilter **ppFilter, ULONG *pcFetched)
{
    if (ppFilter == nullptr) {
        return E_POINTER;
    }
    // Without pcFetched, a caller asking for several filters could not tell how many slots were
    // filled.
    if (pcFetched == nullptr && cFilters > 1) {
        return E_INVALIDARG;
    }
    ULONG cFetched = 0;
    while (cFetched < cFilters && m_Position < m_Filters.size()) {
        ppFilter[cFetched] = m_Filters[m_Position++];
        ppFilter[cFetched]->AddRef();
        cFetched++;
    }
    if (pcFetched != nullptr) {
        *pcFetched = cFetched;
    }
    // With 3 filters left, a request for 5 fills 3 slots and returns S_FALSE.
    return cFetched == cFilters ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFilters::Skip(ULONG cFilters)
{
    // Comparing with the remainder avoids overflow in the addition. At position 3 of 4, Skip(1)
    // and Skip(2) both end at 4, but only Skip(2) returns S_FALSE.
    const size_t cLeft = m_Filters.size() - m_Position;
    if (cFilters > cLeft) {
        m_Position = m_Filters.size();
        return S_FALSE;
    }
    m_Position += cFilters;
    return S_OK;
}

STDMETHODIMP CEnumFilters::Reset()
{
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumFilters::Clone(IEnumFilters **ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumFilters(m_Filters, m_Position);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}
