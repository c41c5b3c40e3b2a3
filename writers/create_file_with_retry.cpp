/*
 * Opens a file in a loop that ends at the first handle, at the first error that waiting would not
 * cure, or after the third attempt, so a caller sleeps at most twice.
 */
#include "writers/create_file_with_retry.h"

namespace {
constexpr int kMaxAttempts = 3;
constexpr DWORD kRetryDelayMs = 100;
} // namespace

HANDLE CreateFileWithRetry(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    for (int nAttempt = 1;; ++nAttempt) {
        const HANDLE hFile = CreateFileW(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                                         dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
        if (hFile != INVALID_HANDLE_VALUE) {
            return hFile;
        }
        // The count is tested before the sleep, so the last failure returns without a wait and
        // with its error code still in place.
        if (GetLastError() != ERROR_SHARING_VIOLATION || nAttempt == kMaxAttempts) {
            return INVALID_HANDLE_VALUE;
        }
        Sleep(kRetryDelayMs);
    }
}
