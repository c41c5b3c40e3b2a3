/*
 * Loads a converter module from a path and calls the functions it exports, and works out where
 * quarnel's own modules lie. Load has to succeed before GetClassObject or the registration calls
 * can reach a module; they look their function up by name through FindSymbol at each call. The
 * build tree's module takes precedence over the installed one when the running executable is the
 * build tree's.
 */
#include "host/com/module_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

bool SameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    // With an error code given, a missing file yields false instead of an exception. The
    // comparison is of the files themselves, so a link or another spelling of the path still
    // matches.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

bool CModuleLibrary::Load(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Normalising works on the text alone: "/a/b/../m.so" becomes "/a/m.so".
    m_path = error ? path : absolute.lexically_normal().string();
    if (!std::filesystem::is_regular_file(m_path, error)) {
        m_error = m_path + ": no such module";
        return false;
    }
    char why[512] = {};
    // This check has to come before dlopen, which already runs the module's initialisers.
    if (QrtCheckModuleFile(m_path.c_str(), why, sizeof(why)) != S_OK) {
        m_error = m_path + ": not loaded because " + why;
        return false;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than in a later call.
    m_hModule = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule == nullptr) {
        const char *reason = dlerror();
        m_error = m_path + ": cannot load the module: " + (reason != nullptr ? reason : "unknown error");
        return false;
    }
    if (FindSymbol("DllGetClassObject") == nullptr) {
        m_error = m_path + ": not a converter module (it exports no DllGetClassObject)";
        return false;
    }
    return true;
}

void *CModuleLibrary::FindSymbol(const char *pszName) const
{
    return m_hModule == nullptr ? nullptr : dlsym(m_hModule, pszName);
}

HRESULT CModuleLibrary::GetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) const
{
    const auto pfn = reinterpret_cast<LPFNGETCLASSOBJECT>(FindSymbol("DllGetClassObject"));
    // The same code is returned when no module is loaded and when the export is missing.
    return pfn == nullptr ? CO_E_ERRORINDLL : pfn(rclsid, riid, ppv);
}

HRESULT CModuleLibrary::CallEntry(const char *pszName) const
{
    const auto pfn = reinterpret_cast<PFNDLLFUNCTION>(FindSymbol(pszName));
    return pfn == nullptr ? CO_E_ERRORINDLL : pfn();
}

HRESULT CModuleLibrary::RegisterServer() const { return CallEntry("DllRegisterServer"); }

HRESULT CModuleLibrary::UnregisterServer() const { return CallEntry("DllUnregisterServer"); }

std::string InstalledModulePath()
{
    return (ExecutablePath().parent_path() / ".." / QUARNEL_INSTALL_LIBDIR / "quarnel" / "quarnelconv.so")
        .lexically_normal()
        .string();
}

std::string BuildTreeModulePath()
{
#if defined(QUARNEL_BUILD_TREE_EXE) && defined(QUARNEL_BUILD_TREE_MODULE)
    if (SameFile(ExecutablePath(), QUARNEL_BUILD_TREE_EXE)) {
        return QUARNEL_BUILD_TREE_MODULE;
    }
#endif
    return {};
}

std::string BundledModuleFolder()
{
    const std::string buildTreeModule = BuildTreeModulePath();
    const std::string module = buildTreeModule.empty() ? InstalledModulePath() : buildTreeModule;
    return std::filesystem::path(module).parent_path().string();
}
