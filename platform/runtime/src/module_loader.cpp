// Loads the in-process server named by a class's InprocServer32 key with
// dlopen, keeps it loaded while it may hold live objects, and unloads it when
// its DllCanUnloadNow allows.
#include <dlfcn.h>
#include <sys/stat.h>

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <qrt/registry.h>
#include <qrt/strings.h>

#include "module_loader.h"

namespace {

struct LoadedModule {
    std::string path;
    void *handle;
    LPFNGETCLASSOBJECT pfnGetClassObject;
    LPFNCANUNLOADNOW pfnCanUnloadNow;
    int cCallsInProgress;
};

std::mutex g_lock;
std::list<LoadedModule> g_modules;

// The default value of HKEY_CLASSES_ROOT\CLSID\{rclsid}\InprocServer32, as UTF-16.
HRESULT ReadServerPath(REFCLSID rclsid, std::u16string &path)
{
    OLECHAR szClsid[CHARS_IN_GUID];
    StringFromGUID2(rclsid, szClsid, CHARS_IN_GUID);
    const std::u16string keyName = u"CLSID\\" + std::u16string(szClsid) + u"\\InprocServer32";
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) {
        return REGDB_E_CLASSNOTREG;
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

// An absolute path of an existing file, as UTF-8.
HRESULT ResolveServerFile(const std::u16string &widePath, std::string &path)
{
    if (!qrt::Utf16ToUtf8(widePath, path) || path.empty() || path[0] != '/') {
        return CO_E_DLLNOTFOUND;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CO_E_DLLNOTFOUND;
    }
    return S_OK;
}

// Finds or loads the module; the caller holds g_lock.
HRESULT FindOrLoad(const std::string &path, LoadedModule *&module)
{
    for (LoadedModule &m : g_modules) {
        if (m.path == path) {
            module = &m;
            return S_OK;
        }
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return CO_E_ERRORINDLL;
    }
    auto pfnGet = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (pfnGet == nullptr) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    auto pfnCanUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    module = &g_modules.emplace_back(LoadedModule{path, handle, pfnGet, pfnCanUnload, 0});
    return S_OK;
}

} // namespace

HRESULT QrtGetModuleClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    std::u16string widePath;
    HRESULT hr = ReadServerPath(rclsid, widePath);
    std::string path;
    if (SUCCEEDED(hr)) {
        hr = ResolveServerFile(widePath, path);
    }
    if (FAILED(hr)) {
        return hr;
    }
    LoadedModule *module = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hr = FindOrLoad(path, module);
        if (FAILED(hr)) {
            return hr;
        }
        ++module->cCallsInProgress;
    }
    hr = module->pfnGetClassObject(rclsid, riid, ppv);
    std::lock_guard<std::mutex> guard(g_lock);
    --module->cCallsInProgress;
    return hr;
}

void QrtFreeUnusedModules()
{
    std::vector<void *> unload;
    {
        std::lock_guard<std::mutex> guard(g_lock);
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
}
