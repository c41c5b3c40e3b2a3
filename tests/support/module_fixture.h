// A private temporary folder and registry for every test, COM initialised,
// and the converter module and the bundled components' module registered into
// that registry from their build paths.
#pragma once

#include <gtest/gtest.h>
#include <qds/interfaces.h>
#include <quarnel/quarnelconv.h>

#include <string>

#include <qrt/com_ptr.h>
#include "tests/support/temp_folder.h"

// The temporary folder, the registry inside it (QUARNEL_REGISTRY) and COM.
class CTestEnvironment {
public:
    CTestEnvironment();
    ~CTestEnvironment();
    CTestEnvironment(const CTestEnvironment &) = delete;
    CTestEnvironment &operator=(const CTestEnvironment &) = delete;

    std::string Dir() const { return m_folder.Path().string(); }
    std::string Path(const std::string &name) const { return m_folder.File(name); }

private:
    CTempFolder m_folder;
};

// A built module (by default the converter module), loaded from its build path.
class CConverterModule {
public:
    explicit CConverterModule(const char *pszPath = QUARNEL_MODULE_PATH);
    ~CConverterModule();
    CConverterModule(const CConverterModule &) = delete;
    CConverterModule &operator=(const CConverterModule &) = delete;

    HRESULT Register() const;
    HRESULT Unregister() const;
    // The module's own DllGetClassObject.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) const;
    static const char *Path() { return QUARNEL_MODULE_PATH; }
    static const char *ComponentsPath() { return QUARNEL_COMPONENTS_MODULE_PATH; }
    static const char *Mp4Path() { return QUARNEL_MP4_MODULE_PATH; }

private:
    HRESULT Call(const char *pszEntry) const;
    void *m_hModule;
};

std::u16string Wide(const std::string &text);

// A converter created through the registry, with the interfaces a host uses.
struct CConverter {
    CComPtr<IBaseFilter> pFilter;
    CComPtr<IQuarnelConv10> pControl;
    CComPtr<IFileSinkFilter> pFileSink;
    CComPtr<IPin> pInput;

    // Sets the output format value, rate, channel count and output path.
    HRESULT Configure(DWORD dwFormat, DWORD dwRate, DWORD dwChannels, const std::string &path) const;
    DWORD WriterStatus() const;
};

// Base fixture of the module tests: environment and registered module.
class QuarnelModuleTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A new converter object created with CoCreateInstance.
    CConverter NewConverter() const;
    std::string Path(const std::string &name) const { return m_env.Path(name); }

    CTestEnvironment m_env;
    CConverterModule m_module;
    CConverterModule m_components{QUARNEL_COMPONENTS_MODULE_PATH};
    CConverterModule m_mp4{QUARNEL_MP4_MODULE_PATH};
};
