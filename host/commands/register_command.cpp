#include <cstdio>
#include <filesystem>

#include <qrt/registry.h>

#include "host/com/hresult_text.h"
#include "host/com/module_library.h"
#include "host/commands/commands.h"

namespace {

// The module named on the command line, or the first one quarnel finds.
bool LoadModule(const std::string &modulePath, CModuleLibrary &module, std::string &error)
{
    // A module named by the user is the sole candidate: if it fails, its own error is reported and
    // no other module is tried.
    if (!modulePath.empty()) {
        if (module.Load(modulePath)) {
            return true;
        }
        error = module.Error();
        return false;
    }
    // The installed module goes before the build tree's. The second path is empty unless the
    // program runs from its build tree.
    for (const std::string &path : {InstalledModulePath(), BuildTreeModulePath()}) {
        if (!path.empty() && module.Load(path)) {
            return true;
        }
        error += (error.empty() ? "" : "; ") + (path.empty() ? std::string() : module.Error());
    }
    error = "no converter module found beside quarnel (" + error + "); name the MODULE";
    return false;
}

// The module's registration or unregistration is one registry update: runs in
// other processes wait for it instead of changing the same keys in between, a
// failure leaves the registry as it was, and no half-done registration is ever
// seen. Modules need not make their registration an update of their own.
int RegisterLoaded(const CModuleLibrary &module, bool bRegister)
{
    const HRESULT hr =
        QrtRunRegistryUpdate([&] { return bRegister ? module.RegisterServer() : module.UnregisterServer(); });
    if (FAILED(hr)) {
        std::fprintf(stderr, "quarnel: %s: %s failed (%s)\n", module.Path().c_str(),
                     bRegister ? "registration" : "unregistration", HresultText(hr).c_str());
        return 1;
    }
    std::printf("%s %s\n", bRegister ? "registered" : "unregistered", module.Path().c_str());
    return 0;
}

// A bundled components' module, when it lies beside the converter module.
int RegisterComponentsBeside(const std::string &converterPath, const char *pszModule, bool bRegister)
{
    const std::filesystem::path path = std::filesystem::path(converterPath).parent_path() / pszModule;
    std::error_code error;
    // Components are optional: an absent module is no error, but one that is present and does not
    // load is.
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    CModuleLibrary module;
    if (!module.Load(path.string())) {
        std::fprintf(stderr, "quarnel: %s\n", module.Error().c_str());
        return 1;
    }
    return RegisterLoaded(module, bRegister);
}

} // namespace

int RunRegisterCommand(const std::string &modulePath, bool bRegister)
{
    CModuleLibrary module;
    std::string error;
    if (!LoadModule(modulePath, module, error)) {
        std::fprintf(stderr, "quarnel: %s\n", error.c_str());
        return 1;
    }
    int result = RegisterLoaded(module, bRegister);
    for (const char *pszComponents : {"quarnelcomp.so", "quarnelmp4.so"}) {
        // Once result is not 0 the remaining modules are passed over, so the converter has to
        // succeed before a component is touched.
        result = result != 0 ? result : RegisterComponentsBeside(module.Path(), pszComponents, bRegister);
    }
    return result;
}
