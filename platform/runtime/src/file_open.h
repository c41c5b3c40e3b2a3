// Opening files with Win32 access, share mode and creation disposition, for
// CreateFileW and _wfopen_s.
#pragma once

#include <string>

#include <qrt/win32.h>

struct QrtOpenResult {
    int fd;        // -1 on failure
    DWORD dwError; // ERROR_SUCCESS, ERROR_ALREADY_EXISTS (an *_ALWAYS open of an existing file), or the failure
    int err;       // the errno value that stands for a failure
};

// dwAccess is a combination of GENERIC_READ and GENERIC_WRITE; the file is
// truncated (CREATE_ALWAYS, TRUNCATE_EXISTING) only after the share check passed.
QrtOpenResult QrtOpenFile(const std::string &path, DWORD dwAccess, DWORD dwShareMode, DWORD dwCreationDisposition);

// The Win32 code for a failed call on path: ENOENT becomes ERROR_PATH_NOT_FOUND
// when the folder is missing, ERROR_FILE_NOT_FOUND when only the file is.
DWORD QrtPathError(const std::string &path, int err);

// The UTF-8 form of a file name; ERROR_INVALID_NAME for an unpaired surrogate,
// ERROR_PATH_NOT_FOUND for an empty name.
DWORD QrtFileNameToUtf8(LPCWSTR lpFileName, std::string &path);
