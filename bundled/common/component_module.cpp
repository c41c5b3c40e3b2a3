/*
 * Looks a class up in the module's table, hands out a new factory for it, and answers from the
 * shared module state whether the module may be unloaded.
 */
#include "bundled/common/component_module.h"

#include <new>

#include "bundled/common/module_state.h"

HRESULT CComponentModule::GetClassObject(std::span<const CComponentClass> classes, REFCLSID rclsid, REFIID riid,
                                         void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    for (const CComponentClass &componentClass : classes) {
        if (*componentClass.pClsid == rclsid) {
            CComponentFactory *pFactory = new (std::nothrow) CComponentFactory(componentClass.pfnCreate);
            if (pFactory == nullptr) {
                return E_OUTOFMEMORY;
            }
            // QueryInterface takes the caller's reference; Release then drops the creating one, so
            // a refused interface leaves no factory behind.
            const HRESULT hr = pFactory->QueryInterface(riid, ppv);
            pFactory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComponentModule::CanUnloadNow() { return CModuleState::CanUnload() ? S_OK : S_FALSE; }
