/*
 * Makes objects through the stored creation function and passes server locks to the module state.
 */
#include "bundled/common/class_factory.h"

STDMETHODIMP CComponentFactory::CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pUnkOuter != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    IUnknown *pObject = m_pfnCreate();
    if (pObject == nullptr) {
        return E_OUTOFMEMORY;
    }
    // QueryInterface takes the caller's reference; Release drops the creating one, the last if the
    // interface was refused.
    const HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
}

STDMETHODIMP CComponentFactory::LockServer(BOOL fLock)
{
    CModuleState::Lock(fLock);
    return S_OK;
}
