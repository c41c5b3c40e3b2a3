// Windows integer types, HRESULT and GUID, with their Windows widths on LP64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Functions of the shared runtime, and the entry points a module exports.
#define QRT_API __attribute__((visibility("default")))

#define STDMETHODCALLTYPE
#define STDAPI extern "C" QRT_API HRESULT
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define WINAPI

using BYTE = uint8_t;
using CHAR = char;
using WORD = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPOLESTR = OLECHAR *;
using LPCOLESTR = const OLECHAR *;
using LPCSTR = const char *;
using LPVOID = void *;
using LPCVOID = const void *;
using HANDLE = void *;
using HINSTANCE = void *;
using HMODULE = void *;
using LPDWORD = DWORD *;
using LPBYTE = BYTE *;
using REFERENCE_TIME = int64_t;
using LCID = DWORD;

// On LP64 the C++ type long has 8 bytes, so the aliases rest on fixed-width types. These checks
// stop the build if one is changed to a native long.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4);
static_assert(sizeof(HANDLE) == sizeof(void *));
// Text is char16_t, not wchar_t, which has 4 bytes on Linux; literals are therefore written u"..."
// and not L"...".
static_assert(sizeof(WCHAR) == 2);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        // Unsigned here, unlike in LARGE_INTEGER, so the same bits with the top one set read as a
        // large value and not as a negative one.
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// HRESULT layout: severity bit 31, facility bits 16..28, code bits 0..15.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define FACILITY_ITF 4
#define FACILITY_WIN32 7

constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x)
{
    return static_cast<HRESULT>(x) <= 0
               ? static_cast<HRESULT>(x)
               : static_cast<HRESULT>((x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define QRT_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))
#define S_OK QRT_HR(0x00000000)
#define S_FALSE QRT_HR(0x00000001)
#define E_NOTIMPL QRT_HR(0x80004001)
#define E_NOINTERFACE QRT_HR(0x80004002)
#define E_POINTER QRT_HR(0x80004003)
#define E_ABORT QRT_HR(0x80004004)
#define E_FAIL QRT_HR(0x80004005)
#define E_UNEXPECTED QRT_HR(0x8000FFFF)
#define E_ACCESSDENIED QRT_HR(0x80070005)
#define E_OUTOFMEMORY QRT_HR(0x8007000E)
#define E_INVALIDARG QRT_HR(0x80070057)
#define CLASS_E_NOAGGREGATION QRT_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE QRT_HR(0x80040111)
#define REGDB_E_CLASSNOTREG QRT_HR(0x80040154)
#define REGDB_E_READREGDB QRT_HR(0x80040150)
#define CO_E_NOTINITIALIZED QRT_HR(0x800401F0)
#define CO_E_DLLNOTFOUND QRT_HR(0x8004015F)
#define CO_E_ERRORINDLL QRT_HR(0x800401F9)
#define CO_E_OBJNOTREG QRT_HR(0x800401FB)
#define CO_E_CLASSSTRING QRT_HR(0x800401F3)
#define DISP_E_TYPEMISMATCH QRT_HR(0x80020005)
#define DISP_E_BADVARTYPE QRT_HR(0x80020008)
#define STG_E_INVALIDFUNCTION QRT_HR(0x80030001)
#define STG_E_READFAULT QRT_HR(0x8003001E)

// Win32 error codes.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_MORE_DATA 234u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_FILE_TOO_LARGE 223u
#define ERROR_BADDB 1009u
#define ERROR_KEY_DELETED 1018u

// The first three fields are native integers and Data4 is plain bytes, so on a little-endian
// machine memory does not follow the written form: Data1 0x0C733A30 is stored as 30 3A 73 0C.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// The fields add up to 4 + 2 + 2 + 8 = 16, so there is no padding whose stray bytes could upset
// the memcmp in IsEqualGUID.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
using LPCLSID = CLSID *;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// Declares a GUID constant visible in every translation unit that includes it.
#define QRT_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                               \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

QRT_DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0);
#define CLSID_NULL GUID_NULL
