// Loads in-process servers with dlopen: the one a class's InprocServer32 key
// names, or those of the module search path. A module stays loaded while it
// may hold live objects and is unloaded when its DllCanUnloadNow allows.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <qrt/registry.h>
#include <qrt/strings.h>

#include "module_check.h"
#include "module_loader.h"

namespace {

struct LoadedModule {
    LoadedModule(std::string pathIn, void *handleIn, LPFNGETCLASSOBJECT pfnGet, LPFNCANUNLOADNOW pfnCanUnload)
        : path(std::move(pathIn)), handle(handleIn), pfnGetClassObject(pfnGet), pfnCanUnloadNow(pfnCanUnload)
    {}

    std::string path;
    void *handle;
    LPFNGETCLASSOBJECT pfnGetClassObject;
    LPFNCANUNLOADNOW pfnCanUnloadNow;
    std::atomic<int> cCallsInProgress{0};
};

// Lookups of loaded modules share the lock; loading and unloading take it alone.
std::shared_mutex g_modulesLock;
std::list<LoadedModule> g_modules;

std::shared_mutex g_searchLock;
std::vector<std::string> g_searchPath;
std::once_flag g_searchPathFromEnvironment;

// Why the thread's last lookup could not use a module: the first problem it met.
thread_local std::string t_moduleError;

void NoteModuleProblem(const std::string &text)
{
    if (t_moduleError.empty()) {
        t_moduleError = text;
    }
}

void AppendSearchEntries(const char *pszPaths)
{
    std::string_view rest(pszPaths);
    std::unique_lock<std::shared_mutex> guard(g_searchLock);
    while (!rest.empty()) {
        const size_t colon = std::min(rest.find(':'), rest.size());
        const std::string entry(rest.substr(0, colon));
        rest.remove_prefix(std::min(colon + 1, rest.size()));
        // Only absolute entries: a relative one would depend on the current folder.
        if (!entry.empty() && entry[0] == '/' &&
            std::find(g_searchPath.begin(), g_searchPath.end(), entry) == g_searchPath.end()) {
            g_searchPath.push_back(entry);
        }
    }
}

void ReadSearchPathFromEnvironment()
{
    std::call_once(g_searchPathFromEnvironment, [] {
        if (const char *pszPaths = std::getenv("QUARNEL_MODULE_PATH")) {
            AppendSearchEntries(pszPaths);
        }
    });
}

bool EndsWith(const std::string &text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The module files of one entry: the file itself, or a folder's *.so in name order.
std::vector<std::string> ModulesOfEntry(const std::string &entry)
{
    struct stat st {};
    if (stat(entry.c_str(), &st) != 0) {
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        return {entry};
    }
    std::vector<std::string> files;
    DIR *dir = opendir(entry.c_str());
    if (dir == nullptr) {
        return {};
    }
    while (const dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        if (EndsWith(name, ".so") && name[0] != '.') {
            files.push_back(entry + (EndsWith(entry, "/") ? "" : "/") + name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> SearchPathModules()
{
    ReadSearchPathFromEnvironment();
    std::vector<std::string> entries;
    {
        std::shared_lock<std::shared_mutex> guard(g_searchLock);
        entries = g_searchPath;
    }
    std::vector<std::string> files;
    for (const std::string &entry : entries) {
        for (std::string &file : ModulesOfEntry(entry)) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

// The default value of HKEY_CLASSES_ROOT\CLSID\{rclsid}\InprocServer32, as UTF-16.
// REGDB_E_CLASSNOTREG when there is none, REGDB_E_READREGDB when the registry cannot be read.
HRESULT ReadServerPath(REFCLSID rclsid, std::u16string &path)
{
    OLECHAR szClsid[CHARS_IN_GUID];
    StringFromGUID2(rclsid, szClsid, CHARS_IN_GUID);
    const std::u16string keyName = u"CLSID\\" + std::u16string(szClsid) + u"\\InprocServer32";
    HKEY hKey = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &hKey);
    if (opened != ERROR_SUCCESS) {
        return opened == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
    }
    DWORD type = REG_NONE;
    DWORD cb = 0;
    LSTATUS status = RegQueryValueExW(hKey, nullptr, nullptr, &type, nullptr, &cb);
    std::vector<BYTE> data(cb);
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExW(hKey, nullptr, nullptr, &type, data.data(), &cb);
    }
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return REGDB_E_CLASSNOTREG;
    }
    path.assign(cb / sizeof(char16_t), u'\0');
    std::memcpy(path.data(), data.data(), path.size() * sizeof(char16_t));
    path.resize(std::char_traits<char16_t>::length(path.c_str()));
    return S_OK;
}

LoadedModule *FindLoaded(const std::string &path)
{
    for (LoadedModule &m : g_modules) {
        if (m.path == path) {
            return &m;
        }
    }
    return nullptr;
}

// Loads the module under the exclusive lock, unless another thread did meanwhile.
// A file that exports no DllGetClassObject gives hrNoEntry.
HRESULT Load(const std::string &path, HRESULT hrNoEntry, LoadedModule *&module)
{
    module = FindLoaded(path);
    if (module != nullptr) {
        return S_OK;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        NoteModuleProblem(path + ": cannot be loaded: " + (reason != nullptr ? reason : "unknown error"));
        return CO_E_ERRORINDLL;
    }
    auto pfnGet = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (pfnGet == nullptr) {
        dlclose(handle);
        if (FAILED(hrNoEntry) && hrNoEntry != CLASS_E_CLASSNOTAVAILABLE) {
            NoteModuleProblem(path + ": not a module (it exports no DllGetClassObject)");
        }
        return hrNoEntry;
    }
    auto pfnCanUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    module = &g_modules.emplace_back(path, handle, pfnGet, pfnCanUnload);
    return S_OK;
}

// Finds or loads the module and counts the caller's call into it.
HRESULT Acquire(const std::string &path, HRESULT hrNoEntry, LoadedModule *&module)
{
    {
        std::shared_lock<std::shared_mutex> guard(g_modulesLock);
        module = FindLoaded(path);
        if (module != nullptr) {
            ++module->cCallsInProgress;
            return S_OK;
        }
    }
    std::string why;
    const HRESULT hrCheck = QrtCheckModule(path, why);
    if (FAILED(hrCheck)) {
        NoteModuleProblem(path + ": not loaded because " + why);
        return hrCheck;
    }
    std::unique_lock<std::shared_mutex> guard(g_modulesLock);
    const HRESULT hr = Load(path, hrNoEntry, module);
    if (SUCCEEDED(hr)) {
        ++module->cCallsInProgress;
    }
    return hr;
}

HRESULT AskModule(const std::string &path, HRESULT hrNoEntry, REFCLSID rclsid, REFIID riid, void **ppv)
{
    LoadedModule *module = nullptr;
    HRESULT hr = Acquire(path, hrNoEntry, module);
    if (FAILED(hr)) {
        return hr;
    }
    hr = module->pfnGetClassObject(rclsid, riid, ppv);
    --module->cCallsInProgress;
    return hr;
}

HRESULT AskRegisteredModule(REFCLSID rclsid, REFIID riid, void **ppv)
{
    std::u16string widePath;
    const HRESULT hr = ReadServerPath(rclsid, widePath);
    if (FAILED(hr)) {
        return hr;
    }
    std::string path;
    struct stat st {};
    if (!qrt::Utf16ToUtf8(widePath, path) || path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        NoteModuleProblem(path + ": no such module file (the registry names it for the class)");
        return CO_E_DLLNOTFOUND;
    }
    return AskModule(path, CO_E_ERRORINDLL, rclsid, riid, ppv);
}

// Failures after which the next place is asked; the first of them other than
// "not there" is the result when no place has the class.
bool TryNext(HRESULT hr)
{
    return hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE || hr == REGDB_E_READREGDB ||
           hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL || hr == E_ACCESSDENIED;
}

void KeepFirstFailure(HRESULT hr, HRESULT &hrFirst)
{
    if (SUCCEEDED(hrFirst) && hr != REGDB_E_CLASSNOTREG && hr != CLASS_E_CLASSNOTAVAILABLE) {
        hrFirst = hr;
    }
}

} // namespace

HRESULT QrtGetModuleClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    t_moduleError.clear();
    HRESULT hr = AskRegisteredModule(rclsid, riid, ppv);
    if (!TryNext(hr)) {
        return hr;
    }
    // A registered module that lacks the class is a failure; a module of the
    // search path that lacks it is not.
    HRESULT hrFirst = hr == REGDB_E_CLASSNOTREG ? S_OK : hr;
    for (const std::string &path : SearchPathModules()) {
        // A file of the search path that is no module at all does not have the class.
        hr = AskModule(path, CLASS_E_CLASSNOTAVAILABLE, rclsid, riid, ppv);
        if (!TryNext(hr)) {
            return hr;
        }
        KeepFirstFailure(hr, hrFirst);
    }
    return FAILED(hrFirst) ? hrFirst : REGDB_E_CLASSNOTREG;
}

void QrtFreeUnusedModules()
{
    std::vector<void *> unload;
    {
        std::unique_lock<std::shared_mutex> guard(g_modulesLock);
        for (auto it = g_modules.begin(); it != g_modules.end();) {
            const bool idle = it->cCallsInProgress == 0 && it->pfnCanUnloadNow != nullptr;
            if (idle && it->pfnCanUnloadNow() == S_OK) {
                unload.push_back(it->handle);
                it = g_modules.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void *handle : unload) {
        dlclose(handle);
    }
}

extern "C" {

void CoFreeUnusedLibraries() { QrtFreeUnusedModules(); }

HRESULT QrtAddModuleSearchPath(const char *pszPaths)
{
    if (pszPaths == nullptr) {
        return E_POINTER;
    }
    ReadSearchPathFromEnvironment();
    try {
        AppendSearchEntries(pszPaths);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT QrtCheckModuleFile(const char *pszPath, char *pszWhy, DWORD cchWhy)
{
    if (pszPath == nullptr) {
        return E_POINTER;
    }
    std::string why;
    const HRESULT hr = QrtCheckModule(pszPath, why);
    if (pszWhy != nullptr && cchWhy > 0) {
        const size_t cch = std::min<size_t>(why.size(), cchWhy - 1);
        why.copy(pszWhy, cch);
        pszWhy[cch] = '\0';
    }
    return hr;
}

DWORD QrtGetModuleError(char *pszText, DWORD cchText)
{
    if (pszText == nullptr || cchText <= t_moduleError.size()) {
        return static_cast<DWORD>(t_moduleError.size() + 1);
    }
    t_moduleError.copy(pszText, t_moduleError.size());
    pszText[t_moduleError.size()] = '\0';
    return static_cast<DWORD>(t_moduleError.size());
}
}
