// Opening a file that another handle may briefly hold without sharing.
#pragma once

#include <qrt/win32.h>

// CreateFileW with the same seven arguments, called again (after 100 ms) only
// when it fails with ERROR_SHARING_VIOLATION, at most three calls in all.
// Returns the handle, or INVALID_HANDLE_VALUE with the last attempt's error
// as the thread's last error.
HANDLE CreateFileWithRetry(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
