// Class objects: those registered in this process, the runtime's built-in
// classes, then the module the registry names and the modules of the module
// search path, in that order.
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <qrt/com.h>
#include <qrt_internal/builtin_classes.h>

#include "com_init.h"
#include "module_loader.h"

namespace {

struct Registration {
    DWORD dwCookie;
    CLSID clsid;
    IUnknown *pUnk;
    DWORD dwClsContext;
    DWORD flags;
};

// Lookups share the lock (every creation makes one); registering, revoking
// and the first use of a single-use registration take it alone.
std::shared_mutex g_lock;
std::vector<Registration> g_registrations;
DWORD g_dwNextCookie = 1;

Registration *FindLive(REFCLSID rclsid, DWORD dwClsContext)
{
    for (Registration &r : g_registrations) {
        if (r.pUnk != nullptr && r.clsid == rclsid && (r.dwClsContext & dwClsContext) != 0) {
            return &r;
        }
    }
    return nullptr;
}

// The earliest live registration for the class and context, with a reference
// added; a single-use registration is taken out of the lookup by its first use.
IUnknown *FindRegistered(REFCLSID rclsid, DWORD dwClsContext)
{
    {
        std::shared_lock<std::shared_mutex> guard(g_lock);
        Registration *r = FindLive(rclsid, dwClsContext);
        if (r == nullptr) {
            return nullptr;
        }
        if (r->flags != REGCLS_SINGLEUSE) {
            r->pUnk->AddRef();
            return r->pUnk;
        }
    }
    std::unique_lock<std::shared_mutex> guard(g_lock);
    Registration *r = FindLive(rclsid, dwClsContext);
    if (r == nullptr) {
        return nullptr;
    }
    IUnknown *pUnk = r->pUnk;
    if (r->flags == REGCLS_SINGLEUSE) {
        r->pUnk = nullptr;
    } else {
        pUnk->AddRef();
    }
    return pUnk;
}

HRESULT GetRegisteredClassObject(IUnknown *pUnk, REFIID riid, void **ppv)
{
    const HRESULT hr = pUnk->QueryInterface(riid, ppv);
    pUnk->Release();
    return hr;
}

} // namespace

extern "C" {

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD dwClsContext, DWORD flags, DWORD *lpdwRegister)
{
    if (pUnk == nullptr || lpdwRegister == nullptr) {
        return E_INVALIDARG;
    }
    *lpdwRegister = 0;
    if (!QrtComInitialized()) {
        return CO_E_NOTINITIALIZED;
    }
    pUnk->AddRef();
    std::unique_lock<std::shared_mutex> guard(g_lock);
    *lpdwRegister = g_dwNextCookie++;
    g_registrations.push_back(Registration{*lpdwRegister, rclsid, pUnk, dwClsContext, flags});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown *pUnk = nullptr;
    {
        std::unique_lock<std::shared_mutex> guard(g_lock);
        auto it = g_registrations.begin();
        while (it != g_registrations.end() && it->dwCookie != dwRegister) {
            ++it;
        }
        if (it == g_registrations.end()) {
            return CO_E_OBJNOTREG;
        }
        pUnk = it->pUnk;
        g_registrations.erase(it);
    }
    if (pUnk != nullptr) {
        pUnk->Release();
    }
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void *, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!QrtComInitialized()) {
        return CO_E_NOTINITIALIZED;
    }
    if (IUnknown *pUnk = FindRegistered(rclsid, dwClsContext)) {
        return GetRegisteredClassObject(pUnk, riid, ppv);
    }
    // CLSID_NULL names no class: no module is loaded to be asked for it.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0 || rclsid == GUID_NULL) {
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT hr = QrtGetBuiltinClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) {
        return hr;
    }
    return QrtGetModuleClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    IClassFactory *pFactory = nullptr;
    HRESULT hr =
        CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&pFactory));
    if (FAILED(hr)) {
        return hr;
    }
    hr = pFactory->CreateInstance(pUnkOuter, riid, ppv);
    pFactory->Release();
    return hr;
}
}
