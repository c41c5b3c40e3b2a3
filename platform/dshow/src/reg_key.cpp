/*
 * Wraps one registry handle: Create or Open fills it, the setters and the subkey count work
 * through it, and the destructor closes it. Failures come back as Win32 codes, which
 * HResultFromStatus turns into HRESULTs.
 */
#include "reg_key.h"

#include <string>

#include <qrt/com.h>

CRegKey::~CRegKey()
{
    if (m_hKey != nullptr) {
        RegCloseKey(m_hKey);
    }
}

LSTATUS CRegKey::Create(HKEY hParent, LPCWSTR pszSubKey)
{
    return RegCreateKeyExW(hParent, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_hKey,
                           nullptr);
}

LSTATUS CRegKey::Open(HKEY hParent, LPCWSTR pszSubKey)
{
    return RegOpenKeyExW(hParent, pszSubKey, 0, KEY_ALL_ACCESS, &m_hKey);
}

LSTATUS CRegKey::SetString(LPCWSTR pszName, LPCWSTR pszValue)
{
    // The size is in bytes and includes the terminating zero, so "abc" gives (3 + 1) * 2 = 8;
    // pszValue must not be null.
    const auto cb = static_cast<DWORD>((std::char_traits<WCHAR>::length(pszValue) + 1) * sizeof(WCHAR));
    return RegSetValueExW(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE *>(pszValue), cb);
}

LSTATUS CRegKey::SetDword(LPCWSTR pszName, DWORD dwValue)
{
    return RegSetValueExW(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dwValue), sizeof(dwValue));
}

LSTATUS CRegKey::SetGuid(LPCWSTR pszName, REFGUID guid)
{
    WCHAR achGuid[CHARS_IN_GUID];
    StringFromGUID2(guid, achGuid, CHARS_IN_GUID);
    return SetString(pszName, achGuid);
}

LSTATUS CRegKey::CountSubKeys(DWORD *pcSubKeys)
{
    DWORD dwIndex = 0;
    // The index that ends the enumeration is the count: with three subkeys, 0 to 2 succeed and 3
    // finds no more. Any other failure leaves *pcSubKeys unwritten.
    for (;; dwIndex++) {
        WCHAR achName[256];
        DWORD cchName = 256;
        const LSTATUS lStatus = RegEnumKeyExW(m_hKey, dwIndex, achName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lStatus == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) {
            break;
        }
        if (lStatus != static_cast<LSTATUS>(ERROR_SUCCESS)) {
            return lStatus;
        }
    }
    *pcSubKeys = dwIndex;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

// ERROR_SUCCESS becomes S_OK; code 2 becomes 0x80070002.
HRESULT HResultFromStatus(LSTATUS lStatus) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(lStatus)); }
