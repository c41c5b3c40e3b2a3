// Registration of the module's templates; only modules link this file (it
// reads the module's g_Templates).
#include <qrt/com.h>
#include <qrt/registry.h>
#include <qrt/win32.h>

#include <qbase/class_factory.h>

namespace {

// Room for long Linux paths; GetModuleFileNameW truncates to the buffer.
constexpr DWORD kMaxModulePath = 4096;

HRESULT GetModulePath(WCHAR *pszPath)
{
    HMODULE hModule = g_hInst != nullptr ? g_hInst : QrtModuleFromAddress(reinterpret_cast<const void *>(&g_hInst));
    const DWORD cch = GetModuleFileNameW(hModule, pszPath, kMaxModulePath);
    if (cch == 0) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (cch >= kMaxModulePath) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    return NOERROR;
}

HRESULT RegisterServers(LPCWSTR pszPath)
{
    for (int i = 0; i < g_cTemplates; i++) {
        const HRESULT hr = AMovieSetupRegisterServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, pszPath, u"Both",
                                                     u"InprocServer32");
        if (FAILED(hr)) {
            return hr;
        }
    }
    return NOERROR;
}

HRESULT UnregisterServers()
{
    for (int i = 0; i < g_cTemplates; i++) {
        const HRESULT hr = AMovieSetupUnregisterServer(*g_Templates[i].m_ClsID);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return NOERROR;
}

// Each template's setup record with IFilterMapper2, or IFilterMapper when the
// newer mapper cannot be created.
HRESULT RegisterFilters(BOOL bRegister)
{
    IFilterMapper2 *pIFM2 = nullptr;
    IFilterMapper *pIFM = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(&pIFM2));
    if (FAILED(hr)) {
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void **>(&pIFM));
        if (FAILED(hr)) {
            return hr;
        }
    }
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); i++) {
        const AMOVIESETUP_FILTER *pSetup = g_Templates[i].m_pAMovieSetup_Filter;
        if (pSetup == nullptr) {
            continue;
        }
        hr = pIFM2 != nullptr ? AMovieSetupRegisterFilter2(pSetup, pIFM2, bRegister)
                              : AMovieSetupRegisterFilter(pSetup, pIFM, bRegister);
    }
    if (pIFM2 != nullptr) {
        pIFM2->Release();
    }
    if (pIFM != nullptr) {
        pIFM->Release();
    }
    return FAILED(hr) ? hr : NOERROR;
}

HRESULT RegisterFiltersWithCom(BOOL bRegister)
{
    const HRESULT hrInit = CoInitialize(nullptr);
    if (FAILED(hrInit)) {
        return hrInit;
    }
    const HRESULT hr = RegisterFilters(bRegister);
    CoUninitialize();
    return hr;
}

HRESULT RegisterOrUnregister(BOOL bRegister)
{
    if (!bRegister) {
        const HRESULT hr = RegisterFiltersWithCom(FALSE);
        return FAILED(hr) ? hr : UnregisterServers();
    }
    WCHAR achPath[kMaxModulePath];
    HRESULT hr = GetModulePath(achPath);
    if (SUCCEEDED(hr)) {
        hr = RegisterServers(achPath);
    }
    if (SUCCEEDED(hr)) {
        hr = RegisterFiltersWithCom(TRUE);
    }
    return hr;
}

} // namespace

// One registry update: a registration running at the same time in another
// process (which deletes and writes the same keys) waits for this one, and a
// failure leaves the registry as it was.
HRESULT AMovieDllRegisterServer2(BOOL bRegister)
{
    return QrtRunRegistryUpdate([bRegister] { return RegisterOrUnregister(bRegister); });
}
