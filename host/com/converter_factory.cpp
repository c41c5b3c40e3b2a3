#include "host/com/converter_factory.h"

#include <quarnel/quarnelconv.h>

#include "host/com/hresult_text.h"

CConverterFactory::~CConverterFactory()
{
    if (m_pFactory != nullptr) {
        m_pFactory->Release();
    }
}

bool CConverterFactory::Resolve()
{
    const HRESULT hrRegistered = CoGetClassObject(CLSID_QuarnelConverter, CLSCTX_INPROC_SERVER, nullptr,
                                                  IID_IClassFactory, reinterpret_cast<void **>(&m_pFactory));
    if (SUCCEEDED(hrRegistered)) {
        return true;
    }
    m_pFactory = nullptr;
    std::string tried = hrRegistered == REGDB_E_CLASSNOTREG
                            ? std::string("the converter class is not registered")
                            : "the registered converter cannot be loaded (" + HresultText(hrRegistered) + ")";
    for (const std::string &path : {InstalledModulePath(), BuildTreeModulePath()}) {
        if (path.empty()) {
            continue;
        }
        if (TryModule(path)) {
            return true;
        }
        tried += "; " + m_module.Error();
    }
    m_error = "cannot find the converter module: " + tried;
    return false;
}

bool CConverterFactory::TryModule(const std::string &path)
{
    m_module = CModuleLibrary();
    if (!m_module.Load(path)) {
        return false;
    }
    const HRESULT hr =
        m_module.GetClassObject(CLSID_QuarnelConverter, IID_IClassFactory, reinterpret_cast<void **>(&m_pFactory));
    if (FAILED(hr)) {
        m_pFactory = nullptr;
        return false;
    }
    return true;
}

HRESULT CConverterFactory::CreateConverter(REFIID riid, void **ppv) const
{
    if (m_pFactory == nullptr) {
        return E_UNEXPECTED;
    }
    return m_pFactory->CreateInstance(nullptr, riid, ppv);
}
