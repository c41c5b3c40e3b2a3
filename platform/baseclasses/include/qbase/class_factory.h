// The module side of COM: the factory template record, the class factory,
// DllEntryPoint and the exported DllGetClassObject / DllCanUnloadNow.
//
// A module defines its templates as exported data:
//     QRT_API CFactoryTemplate g_Templates[] = {{u"Name", &CLSID_X, CreateX, nullptr, &sudX}};
//     QRT_API int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
// and, once, in one source file, the load/unload hook that calls its DllMain
// with DLL_PROCESS_ATTACH / DLL_PROCESS_DETACH and the module's handle:
//     BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
//     {
//         return DllEntryPoint(hInstance, dwReason, pv);
//     }
//     QBASE_MODULE_DLLMAIN(DllMain)
// The hook also keeps DllGetClassObject and DllCanUnloadNow in the module's
// export table.
#pragma once

#include <atomic>

#include <qrt/com.h>
#include <qrt/win32.h>

#include "base_object.h"
#include "setup.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

using LPFNNewCOMObject = CUnknown *(CALLBACK *)(LPUNKNOWN pUnkOuter, HRESULT *phr);
using LPFNInitRoutine = void(CALLBACK *)(BOOL bLoading, const CLSID *rclsid);

// One creatable class of the module.
struct CFactoryTemplate {
    const WCHAR *m_Name;
    const CLSID *m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER *m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown *CreateInstance(LPUNKNOWN pUnk, HRESULT *phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by the module.
extern QRT_API CFactoryTemplate g_Templates[];
extern QRT_API int g_cTemplates;

// The module's instance handle, recorded by DllEntryPoint on process attach
// (module side only, like g_Templates).
extern HINSTANCE g_hInst;

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate *pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // E_POINTER for a NULL ppv (after which *ppv is NULL on every path); with
    // an outer object only IID_IUnknown; then the template's creation routine;
    // a NULL object gives its failure or E_OUTOFMEMORY, an object whose
    // result is a failure is deleted; otherwise the object's answer to riid.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void **pv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked() { return m_cLocked.load() > 0; }

private:
    ~CClassFactory() override = default;

    std::atomic<ULONG> m_cRef;
    const CFactoryTemplate *m_pTemplate;
    static std::atomic<int> m_cLocked;
};

// Records the instance handle and runs the templates' initialisation
// routines on process attach and detach. Returns TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

// The interface is tested first (IUnknown or IClassFactory, else
// E_NOINTERFACE), then the class id (CLASS_E_CLASSNOTAVAILABLE).
STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void **pv);
// S_OK when no server lock is held and no base-class object is alive.
STDAPI DllCanUnloadNow();

// Defines the module's load/unload hook; see the top of this file.
#define QBASE_MODULE_DLLMAIN(DllMainFunction)                                                                          \
    namespace {                                                                                                        \
    __attribute__((used)) const LPFNGETCLASSOBJECT qbase_pfnGetClassObject = &DllGetClassObject;                       \
    __attribute__((used)) const LPFNCANUNLOADNOW qbase_pfnCanUnloadNow = &DllCanUnloadNow;                             \
    __attribute__((constructor)) void qbase_ModuleLoad()                                                               \
    {                                                                                                                  \
        DllMainFunction(QrtModuleFromAddress(reinterpret_cast<const void *>(&qbase_pfnGetClassObject)),                \
                        DLL_PROCESS_ATTACH, nullptr);                                                                  \
    }                                                                                                                  \
    __attribute__((destructor)) void qbase_ModuleUnload()                                                              \
    {                                                                                                                  \
        DllMainFunction(QrtModuleFromAddress(reinterpret_cast<const void *>(&qbase_pfnGetClassObject)),                \
                        DLL_PROCESS_DETACH, nullptr);                                                                  \
    }                                                                                                                  \
    }
