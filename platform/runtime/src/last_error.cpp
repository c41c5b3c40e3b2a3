// The per-thread last error and the mapping of errno values to Win32 codes.
#include <cerrno>

#include <qrt/win32.h>

namespace {

// Each thread starts at ERROR_SUCCESS, and a failure in one thread never shows up in another.
thread_local DWORD t_dwLastError = ERROR_SUCCESS;

struct ErrnoMapping {
    int err;
    DWORD win32;
};

// Several errno values share one code (EPERM, EACCES, EISDIR and EROFS all give
// ERROR_ACCESS_DENIED), so the mapping cannot be reversed. ENOENT maps to a missing file here;
// QrtPathError is what recognises a missing folder.
constexpr ErrnoMapping kErrnoMap[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_GEN_FAILURE},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_FILE_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_INVALID_FUNCTION},
    {EROFS, ERROR_ACCESS_DENIED},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EDQUOT, ERROR_DISK_FULL},
};

} // namespace

extern "C" {

DWORD GetLastError() { return t_dwLastError; }

void SetLastError(DWORD dwErrCode) { t_dwLastError = dwErrCode; }

// Only translates; the caller still has to pass the result to SetLastError. Values not in the
// table become ERROR_GEN_FAILURE, so an unknown failure is never reported as success.
DWORD QrtWin32ErrorFromErrno(int err)
{
    for (const ErrnoMapping &m : kErrnoMap) {
        if (m.err == err) {
            return m.win32;
        }
    }
    return ERROR_GEN_FAILURE;
}
}
