// A registry key handle that closes itself, with the few value kinds the
// filter mapper writes.
#pragma once

#include <qrt/registry.h>

class CRegKey {
public:
    CRegKey() = default;
    CRegKey(const CRegKey &) = delete;
    CRegKey &operator=(const CRegKey &) = delete;
    ~CRegKey();

    // Creates (or opens) hParent\pszSubKey; a Win32 code on failure.
    LSTATUS Create(HKEY hParent, LPCWSTR pszSubKey);
    LSTATUS Open(HKEY hParent, LPCWSTR pszSubKey);
    LSTATUS SetString(LPCWSTR pszName, LPCWSTR pszValue);
    LSTATUS SetDword(LPCWSTR pszName, DWORD dwValue);
    LSTATUS SetGuid(LPCWSTR pszName, REFGUID guid);
    // The number of direct subkeys.
    LSTATUS CountSubKeys(DWORD *pcSubKeys);
    HKEY Handle() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

HRESULT HResultFromStatus(LSTATUS lStatus);
