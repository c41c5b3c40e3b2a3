// The registry: a persistent, per-user, file-backed key tree.
//
// It lives at $QUARNEL_REGISTRY when that is set, otherwise at
// ${XDG_DATA_HOME:-~/.local/share}/quarnel/registry. Key names compare without
// regard to case. Every change is written atomically and under a file lock,
// so processes sharing the file see each other's changes; a file that is not a
// whole registry gives ERROR_BADDB and is never overwritten. A group of
// changes that must not interleave with other writers (a delete and re-create,
// a whole registration) is made between QrtRegistryBeginUpdate and
// QrtRegistryEndUpdate. Values keep their
// bytes and type as given (REG_EXPAND_SZ is not expanded). A handle whose key
// was deleted gives ERROR_KEY_DELETED.
#pragma once

#include "wintypes.h"

struct QRT_HKEY__;
using HKEY = QRT_HKEY__ *;
using PHKEY = HKEY *;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u))
#define HKEY_CURRENT_USER reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u))
#define HKEY_LOCAL_MACHINE reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

struct SECURITY_ATTRIBUTES;

extern "C" {
QRT_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                REGSAM samDesired, SECURITY_ATTRIBUTES *lpSecurityAttributes, PHKEY phkResult,
                                LPDWORD lpdwDisposition);
QRT_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
QRT_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                               DWORD cbData);
QRT_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                 LPDWORD lpcbData);
QRT_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                              LPWSTR lpClass, LPDWORD lpcchClass, void *lpftLastWriteTime);
QRT_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
QRT_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
QRT_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
QRT_API LSTATUS RegCloseKey(HKEY hKey);

// Makes the calling thread's registry calls up to the matching
// QrtRegistryEndUpdate one update: writers in other processes wait from the
// begin (which loads the file afresh) to the end, other threads of this
// process wait to write, and readers elsewhere see the registry before or
// after the update, never in between. The calling thread's own reads see its
// changes. Updates nest; the outermost end with bCommit TRUE saves the changes,
// unless some level ended with FALSE or a call failed after changing the tree,
// in which case they are dropped. An update must end on the thread that began it.
QRT_API LSTATUS QrtRegistryBeginUpdate();
QRT_API LSTATUS QrtRegistryEndUpdate(BOOL bCommit);

// The path of the registry file, as UTF-8, in a buffer of cchPath bytes.
// The length without the terminating zero; when the buffer is too small,
// the size needed (terminating zero included) and nothing written.
QRT_API DWORD QrtGetRegistryPath(char *pszPath, DWORD cchPath);
}

// Runs fn, which returns an HRESULT, as one registry update that is saved
// when fn succeeds; fn's failure, else the failure to begin or save the update.
template <typename Fn>
HRESULT QrtRunRegistryUpdate(Fn fn)
{
    const LSTATUS lBegin = QrtRegistryBeginUpdate();
    if (lBegin != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return HRESULT_FROM_WIN32(static_cast<unsigned long>(lBegin));
    }
    const HRESULT hr = fn();
    const LSTATUS lEnd = QrtRegistryEndUpdate(SUCCEEDED(hr));
    if (FAILED(hr) || lEnd == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return hr;
    }
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(lEnd));
}
