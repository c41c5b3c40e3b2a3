/*
 * Gives a test its own registry and COM, calls entry points of modules loaded with dlopen, and
 * creates converters through CoCreateInstance. The fixture declares its environment before its
 * modules, so the registry variable is set before a module loads and is unset after they are
 * closed. SetUp has to register the modules before NewConverter can find their classes.
 */
#include "tests/support/module_fixture.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <qrt/strings.h>

CTestEnvironment::CTestEnvironment()
{
    // The 1 replaces a value inherited from the shell, so tests do not touch that registry.
    setenv("QUARNEL_REGISTRY", Path("registry").c_str(), 1);
    CoInitialize(nullptr);
}

CTestEnvironment::~CTestEnvironment()
{
    // Needs COM still initialised, so it precedes CoUninitialize. The folder member, and the
    // registry in it, goes only after this body.
    CoFreeUnusedLibraries();
    CoUninitialize();
    unsetenv("QUARNEL_REGISTRY");
}

// A failed load leaves a null handle, which later calls report as CO_E_DLLNOTFOUND; a missing
// entry point gives CO_E_ERRORINDLL.
CConverterModule::CConverterModule(const char *pszPath) : m_hModule(dlopen(pszPath, RTLD_NOW | RTLD_LOCAL)) {}

CConverterModule::~CConverterModule()
{
    if (m_hModule != nullptr) {
        dlclose(m_hModule);
    }
}

HRESULT CConverterModule::Call(const char *pszEntry) const
{
    if (m_hModule == nullptr) {
        return CO_E_DLLNOTFOUND;
    }
    auto pfn = reinterpret_cast<HRESULT (*)()>(dlsym(m_hModule, pszEntry));
    return pfn != nullptr ? pfn() : CO_E_ERRORINDLL;
}

HRESULT CConverterModule::Register() const { return Call("DllRegisterServer"); }

HRESULT CConverterModule::Unregister() const { return Call("DllUnregisterServer"); }

HRESULT CConverterModule::GetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) const
{
    if (m_hModule == nullptr) {
        return CO_E_DLLNOTFOUND;
    }
    auto pfn = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(m_hModule, "DllGetClassObject"));
    return pfn != nullptr ? pfn(rclsid, riid, ppv) : CO_E_ERRORINDLL;
}

std::u16string Wide(const std::string &text) { return qrt::ToUtf16(text); }

HRESULT CConverter::Configure(DWORD dwFormat, DWORD dwRate, DWORD dwChannels, const std::string &path) const
{
    // The first setter to fail ends the chain, and its code is returned.
    HRESULT hr = pControl->SetOutputFormatValue(dwFormat);
    if (SUCCEEDED(hr)) {
        hr = pControl->SetOutputSampleRate(dwRate);
    }
    if (SUCCEEDED(hr)) {
        hr = pControl->SetOutputChannels(dwChannels);
    }
    if (SUCCEEDED(hr)) {
        hr = pControl->SetOutputPath(Wide(path).c_str());
    }
    return hr;
}

DWORD CConverter::WriterStatus() const
{
    DWORD dwStatus = 0xFFFFFFFF;
    pControl->GetWriterStatus(&dwStatus);
    return dwStatus;
}

void QuarnelModuleTest::SetUp()
{
    ASSERT_EQ(S_OK, m_module.Register());
    ASSERT_EQ(S_OK, m_components.Register());
    ASSERT_EQ(S_OK, m_mp4.Register());
}

CConverter QuarnelModuleTest::NewConverter() const
{
    CConverter converter;
    CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     converter.pFilter.PutVoid());
    // If creation fails, all four pointers stay empty, so a caller can test pFilter.
    if (converter.pFilter) {
        converter.pControl = converter.pFilter.Query<IQuarnelConv10>(IID_IQuarnelConv10);
        converter.pFileSink = converter.pFilter.Query<IFileSinkFilter>(IID_IFileSinkFilter);
        converter.pFilter->FindPin(u"Input", converter.pInput.Put());
    }
    return converter;
}
