// Files, errors, critical sections, sleeping and modules, in their Win32 form.
#pragma once

#include <cstdio>

#include "wintypes.h"

#define INVALID_HANDLE_VALUE reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_NORMAL 0x80u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED *;

// A re-entrant lock; the owning thread may enter it again.
struct CRITICAL_SECTION {
    alignas(8) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION *;

extern "C" {
// Names are UTF-16 and converted to UTF-8 (an unpaired surrogate gives
// ERROR_INVALID_NAME); backslashes are not translated. Share modes hold
// between all handles of this layer, in this and other processes: a
// conflicting open fails with ERROR_SHARING_VIOLATION before anything is
// truncated. Opening a folder gives ERROR_ACCESS_DENIED; a missing folder
// ERROR_PATH_NOT_FOUND, a missing file ERROR_FILE_NOT_FOUND. Overlapped I/O is
// not supported (ERROR_INVALID_PARAMETER).
QRT_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
QRT_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                      LPOVERLAPPED lpOverlapped);
// A write that fails part way returns FALSE with the bytes that reached the
// file in *lpNumberOfBytesWritten (ENOSPC gives ERROR_DISK_FULL, EFBIG
// ERROR_FILE_TOO_LARGE). The library leaves signal dispositions alone: a
// process that may exceed its RLIMIT_FSIZE ignores SIGXFSZ itself, else the
// kernel ends it at the limit.
QRT_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                       LPOVERLAPPED lpOverlapped);
QRT_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG *lpDistanceToMoveHigh, DWORD dwMoveMethod);
QRT_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER *lpNewFilePointer,
                              DWORD dwMoveMethod);
QRT_API BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER *lpFileSize);
QRT_API BOOL SetEndOfFile(HANDLE hFile);
QRT_API BOOL CloseHandle(HANDLE hObject);
QRT_API BOOL DeleteFileW(LPCWSTR lpFileName);

QRT_API DWORD GetLastError();
QRT_API void SetLastError(DWORD dwErrCode);
// Maps an errno value to the Win32 error code that stands for it.
QRT_API DWORD QrtWin32ErrorFromErrno(int err);

QRT_API void Sleep(DWORD dwMilliseconds);

QRT_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QRT_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QRT_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QRT_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// The handle of the loaded module that contains the given address.
QRT_API HMODULE QrtModuleFromAddress(const void *address);
QRT_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Reading modes share reading only, writing modes share nothing, with the
// share modes of CreateFileW. Returns 0 or an errno value (EACCES for a
// sharing violation, EINVAL for a bad mode or name); *pFile is NULL on failure.
QRT_API int _wfopen_s(FILE **pFile, const WCHAR *filename, const WCHAR *mode);

// UTF-16 and UTF-8 conversion for names crossing into the C library.
// Return FALSE (last error ERROR_INVALID_NAME) for text that is not valid.
QRT_API BOOL QrtWideToUtf8(LPCWSTR wide, char *out, size_t cbOut, size_t *pcbNeeded);
QRT_API BOOL QrtUtf8ToWide(const char *utf8, LPWSTR out, size_t cchOut, size_t *pcchNeeded);
QRT_API int lstrlenW(LPCWSTR s);
}
