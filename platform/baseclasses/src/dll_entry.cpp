// The module-side entry points; only modules link this file (it reads the
// module's g_Templates).
#include <new>

#include <qbase/class_factory.h>

HINSTANCE g_hInst = nullptr;

namespace {

// Calls the init routine of each template that has one, in table order, with TRUE on load and
// FALSE on unload.
void RunInitRoutines(BOOL bLoading)
{
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate &rTemplate = g_Templates[i];
        if (rTemplate.m_lpfnInit != nullptr) {
            rTemplate.m_lpfnInit(bLoading, rTemplate.m_ClsID);
        }
    }
}

} // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        g_hInst = hInstance;
        RunInitRoutines(TRUE);
        break;
    case DLL_PROCESS_DETACH: RunInitRoutines(FALSE); break;
    default: break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void **pv)
{
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    // Tested before the search, so an unsupported interface gives E_NOINTERFACE even for an
    // unknown class.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate *pT = &g_Templates[i];
        if (!pT->IsClassID(rClsID)) {
            continue;
        }
        auto *pFactory = new (std::nothrow) CClassFactory(pT);
        if (pFactory == nullptr) {
            return E_OUTOFMEMORY;
        }
        // A new factory has a count of zero; this reference belongs to the caller.
        pFactory->AddRef();
        *pv = static_cast<IClassFactory *>(pFactory);
        return NOERROR;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK; }
