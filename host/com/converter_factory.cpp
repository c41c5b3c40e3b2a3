#include "host/com/converter_factory.h"

#include <qrt/registry.h>
#include <quarnel/quarnelconv.h>

#include "host/com/hresult_text.h"
#include "host/com/module_library.h"

namespace {

std::string RegistryPath()
{
    std::string path(QrtGetRegistryPath(nullptr, 0), '\0');
    path.resize(QrtGetRegistryPath(path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::string ModuleError()
{
    std::string text(QrtGetModuleError(nullptr, 0), '\0');
    text.resize(QrtGetModuleError(text.data(), static_cast<DWORD>(text.size())));
    return text;
}

// What a failed lookup of the converter class means for the user.
std::string LookupFailureText(HRESULT hr, const std::string &folder)
{
    if (hr == REGDB_E_READREGDB) {
        return "cannot find the converter: the registry " + RegistryPath() +
               " cannot be read (it is damaged or not readable); repair it or remove it";
    }
    if (hr == REGDB_E_CLASSNOTREG) {
        return "cannot find the converter: it is not registered, and no module in " +
               (folder.empty() ? std::string("quarnel's module folder") : folder) +
               " provides it; install quarnel whole or run 'quarnel register MODULE'";
    }
    const std::string detail = ModuleError();
    if (!detail.empty()) {
        return "cannot load the converter module: " + detail;
    }
    return "cannot create the converter class (" + HresultText(hr) + ")";
}

} // namespace

CConverterFactory::~CConverterFactory()
{
    if (m_pFactory != nullptr) {
        m_pFactory->Release();
    }
}

bool CConverterFactory::Resolve()
{
    const std::string folder = BundledModuleFolder();
    // The search path separates its entries with colons: a folder whose name
    // holds one cannot be named in it (a part of it could name another folder).
    if (!folder.empty() && folder.find(':') == std::string::npos) {
        // The converter's own module first: searching the folder loads each
        // module in turn until one has the class, and the component modules
        // bring codec libraries a conversion to WAVE or FLAC never needs.
        const std::string paths = folder + "/quarnelconv.so:" + folder;
        QrtAddModuleSearchPath(paths.c_str());
    }
    const HRESULT hr = CoGetClassObject(CLSID_QuarnelConverter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void **>(&m_pFactory));
    if (SUCCEEDED(hr)) {
        return true;
    }
    m_pFactory = nullptr;
    m_error = LookupFailureText(hr, folder);
    return false;
}

HRESULT CConverterFactory::CreateConverter(REFIID riid, void **ppv) const
{
    if (m_pFactory == nullptr) {
        return E_UNEXPECTED;
    }
    return m_pFactory->CreateInstance(nullptr, riid, ppv);
}
