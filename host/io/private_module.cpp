#include "host/io/private_module.h"

#include <dlfcn.h>

#include <qrt/com.h>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

// Installed beside the executable (../lib/quarnel/host), or the build tree's for the build tree's executable.
std::string ModulePath(const char *pszFile)
{
#if defined(QUARNEL_BUILD_TREE_EXE) && defined(QUARNEL_BUILD_TREE_HOST_MODULES)
    std::error_code error;
    if (std::filesystem::equivalent(ExecutablePath(), QUARNEL_BUILD_TREE_EXE, error)) {
        return (std::filesystem::path(QUARNEL_BUILD_TREE_HOST_MODULES) / pszFile).string();
    }
#endif
    return (ExecutablePath().parent_path() / ".." / QUARNEL_INSTALL_LIBDIR / "quarnel" / "host" / pszFile)
        .lexically_normal()
        .string();
}

// Code that someone else may have replaced is not loaded.
// The same rule as for the COM modules: nobody but root and the running user
// may be able to change the file or its folder.
bool SafeToLoad(const std::string &path, const char *pszWhat, std::string *pError)
{
    char szWhy[512] = {};
    const HRESULT hr = QrtCheckModuleFile(path.c_str(), szWhy, sizeof szWhy);
    if (hr == CO_E_DLLNOTFOUND) {
        *pError = path + ": " + pszWhat + " is not installed";
    } else if (FAILED(hr)) {
        *pError = path + ": " + szWhy;
    }
    return SUCCEEDED(hr);
}

} // namespace

CPrivateModuleEntry LoadPrivateModuleEntry(const char *pszFile, const char *pszSymbol, const char *pszWhat)
{
    CPrivateModuleEntry entry;
    const std::string path = ModulePath(pszFile);
    if (!SafeToLoad(path, pszWhat, &entry.error)) {
        return entry;
    }
    // Kept for the life of the process, like what it makes.
    void *hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (hModule == nullptr) {
        const char *pszReason = dlerror();
        entry.error = path + ": cannot load " + pszWhat + ": " + (pszReason != nullptr ? pszReason : "unknown");
        return entry;
    }
    entry.pEntry = dlsym(hModule, pszSymbol);
    if (entry.pEntry == nullptr) {
        entry.error = path + ": not " + pszWhat;
    }
    return entry;
}
