/*
 * Writes and removes the registry keys through which COM finds the module's classes. RegisterAll
 * looks up the module's path once, writes each class through RegisterOne, and calls UnregisterAll
 * when one fails. Both directions take the key name from ClassKeyName, so the keys deleted are the
 * ones written.
 */
#include "bundled/common/class_registration.h"

#include <qrt/com.h>
#include <qrt/win32.h>

#include <string>

namespace {

HRESULT FromStatus(LSTATUS status) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(status)); }

HRESULT SetText(HKEY hKey, LPCWSTR pszName, const std::u16string &text)
{
    // The size is in bytes and includes the terminating null: "Both" takes (4 + 1) * 2 = 10.
    const DWORD cb = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    return FromStatus(RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), cb));
}

HRESULT CreateKey(const std::u16string &name, HKEY *phKey)
{
    return FromStatus(
        RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, phKey, nullptr));
}

// Creates the key and sets one text value in it.
HRESULT WriteKey(const std::u16string &name, LPCWSTR pszValue, const std::u16string &text)
{
    HKEY hKey = nullptr;
    HRESULT hr = CreateKey(name, &hKey);
    if (SUCCEEDED(hr)) {
        hr = SetText(hKey, pszValue, text);
        RegCloseKey(hKey);
    }
    return hr;
}

} // namespace

HRESULT CClassRegistration::RegisterAll(std::span<const CComponentClass> classes)
{
    const std::u16string modulePath = ModulePath();
    if (modulePath.empty()) {
        return E_FAIL;
    }
    for (const CComponentClass &componentClass : classes) {
        const HRESULT hr = RegisterOne(componentClass, modulePath);
        if (FAILED(hr)) {
            // Keeps the module from being left half registered; classes not yet written are no
            // obstacle. The error returned is the one that stopped the loop.
            UnregisterAll(classes);
            return hr;
        }
    }
    return S_OK;
}

HRESULT CClassRegistration::RegisterOne(const CComponentClass &componentClass, const std::u16string &modulePath)
{
    const std::u16string classKey = ClassKeyName(*componentClass.pClsid);
    const std::u16string serverKey = classKey + u"\\InprocServer32";
    // A null value name sets the key's default value.
    HRESULT hr = WriteKey(classKey, nullptr, componentClass.pszName);
    if (SUCCEEDED(hr)) {
        hr = WriteKey(serverKey, nullptr, modulePath);
    }
    if (SUCCEEDED(hr)) {
        hr = WriteKey(serverKey, u"ThreadingModel", u"Both");
    }
    return hr;
}

HRESULT CClassRegistration::UnregisterAll(std::span<const CComponentClass> classes)
{
    for (const CComponentClass &componentClass : classes) {
        const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyName(*componentClass.pClsid).c_str());
        // An absent key counts as removed, so a repeated call succeeds; another error ends the
        // loop with later classes untouched.
        if (status != ERROR_SUCCESS && status != static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
            return FromStatus(status);
        }
    }
    return S_OK;
}

std::u16string CClassRegistration::ClassKeyName(REFCLSID rclsid)
{
    WCHAR szClsid[CHARS_IN_GUID] = {};
    StringFromGUID2(rclsid, szClsid, CHARS_IN_GUID);
    return std::u16string(u"CLSID\\") + szClsid;
}

std::u16string CClassRegistration::ModulePath()
{
    WCHAR szPath[4096] = {};
    // The address of a function in this module selects the module itself, not the host program.
    const DWORD cch = GetModuleFileNameW(QrtModuleFromAddress(reinterpret_cast<const void *>(&ModulePath)), szPath,
                                         static_cast<DWORD>(std::size(szPath)));
    // A full buffer may mean a cut-off path, and a relative path would depend on the loading
    // process's directory. Both give an empty string, which RegisterAll turns into E_FAIL.
    if (cch == 0 || cch >= std::size(szPath) || szPath[0] != u'/') {
        return {};
    }
    return std::u16string(szPath, cch);
}
