#include <qbase/class_factory.h>

std::atomic<int> CClassFactory::m_cLocked{0};

CClassFactory::CClassFactory(const CFactoryTemplate *pTemplate)
    : CBaseObject(NAME("Class factory")), m_cRef(0), m_pTemplate(pTemplate)
{}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        return GetInterface(static_cast<IClassFactory *>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    const ULONG lRef = --m_cRef;
    if (lRef == 0) {
        delete this;
    }
    return lRef;
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void **pv)
{
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    // An aggregated object hands its outer object only the inner IUnknown.
    if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown *pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    // No object means failure even if hr still holds a success code.
    if (pObj == nullptr) {
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete pObj;
        return hr;
    }
    // Holds the object during the query. If the query fails, the release below destroys the
    // object; otherwise the caller's reference remains.
    pObj->NonDelegatingAddRef();
    hr = pObj->NonDelegatingQueryInterface(riid, pv);
    pObj->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock) {
        ++m_cLocked;
    } else {
        --m_cLocked;
    }
    return NOERROR;
}
