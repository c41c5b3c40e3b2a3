/*
 * Implements COM reference counting and aggregation for the base classes, plus a count of live
 * objects. m_pUnknown is the outer object when one is given, otherwise the inner unknown, whose
 * calls go to the NonDelegating methods and so to the object's own count.
 */
#include <qbase/base_object.h>

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(LPCTSTR pName) : m_pName(pName) { ++m_cObjects; }

CBaseObject::~CBaseObject() { --m_cObjects; }

// The count starts at 0, so a new object belongs to nobody until its first AddRef, for instance
// through GetInterface.
CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_cRef(0), m_InnerUnknown(this),
      m_pUnknown(pUnk != nullptr ? pUnk : static_cast<LPUNKNOWN>(&m_InnerUnknown))
{}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(&m_InnerUnknown, ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    const LONG lRef = --m_cRef;
    if (lRef == 0) {
        // Guard against a re-entrant release from the destructor.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CUnknown::CInnerUnknown::QueryInterface(REFIID riid, void **ppv)
{
    return m_pObject->NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CUnknown::CInnerUnknown::AddRef() { return m_pObject->NonDelegatingAddRef(); }

STDMETHODIMP_(ULONG) CUnknown::CInnerUnknown::Release() { return m_pObject->NonDelegatingRelease(); }

HRESULT GetInterface(LPUNKNOWN pUnk, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    *ppv = pUnk;
    // Counted through the interface handed out, so an aggregated object's reference lands on its
    // outer object.
    pUnk->AddRef();
    return NOERROR;
}
