// Class objects: those registered in this process, the runtime's built-in
// classes, then the modules named by the registry, in that order.
#include <mutex>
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

std::mutex g_lock;
std::vector<Registration> g_registrations;
DWORD g_dwNextCookie = 1;

// The earliest live registration for the class and context, with a reference
// added; a single-use registration is taken out of the lookup by its first use.
IUnknown *FindRegistered(REFCLSID rclsid, DWORD dwClsContext)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (Registration &r : g_registrations) {
        if (r.pUnk != nullptr && r.clsid == rclsid && (r.dwClsContext & dwClsContext) != 0) {
            IUnknown *pUnk = r.pUnk;
            pUnk->AddRef();
            if (r.flags == REGCLS_SINGLEUSE) {
                r.pUnk = nullptr;
                pUnk->Release();
            }
            return pUnk;
        }
    }
    return nullptr;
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
    std::lock_guard<std::mutex> guard(g_lock);
    *lpdwRegister = g_dwNextCookie++;
    g_registrations.push_back(Registration{*lpdwRegister, rclsid, pUnk, dwClsContext, flags});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown *pUnk = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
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
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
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
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&pFactory));
    if (FAILED(hr)) {
        return hr;
    }
    hr = pFactory->CreateInstance(pUnkOuter, riid, ppv);
    pFactory->Release();
    return hr;
}
}
