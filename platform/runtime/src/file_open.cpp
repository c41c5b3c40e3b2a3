// Opening a file in the Win32 way on top of open(2).
#include "file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <qrt/strings.h>

#include "share_modes.h"

namespace {

// Neither creation nor truncation appears in these flags: OpenOrCreate adds the creating flags
// itself, and QrtOpenFile truncates later through the open descriptor.
int OpenFlags(DWORD dwAccess, DWORD dwCreationDisposition)
{
    const bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    const bool read = (dwAccess & GENERIC_READ) != 0;
    // ftruncate needs a descriptor open for writing, so a truncating disposition adds write access
    // even when the caller asked only to read: GENERIC_READ with CREATE_ALWAYS gives O_RDWR.
    const bool write = (dwAccess & GENERIC_WRITE) != 0 || truncates;
    const int mode = read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    return mode | O_CLOEXEC;
}

// Covers only the access the caller asked for, not the write access OpenFlags adds for truncating.
DWORD ShareAccessOf(DWORD dwAccess)
{
    return ((dwAccess & GENERIC_READ) != 0 ? kShareAccessRead : 0) |
           ((dwAccess & GENERIC_WRITE) != 0 ? kShareAccessWrite : 0);
}

// Opens an existing file, or creates it when creating is allowed; existed tells which.
int OpenOrCreate(const std::string &path, int flags, DWORD dwCreationDisposition, bool &existed)
{
    const bool mayCreate = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    existed = dwCreationDisposition != CREATE_NEW;
    if (dwCreationDisposition == CREATE_NEW) {
        return open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    }
    for (;;) {
        const int fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT || !mayCreate) {
            return fd;
        }
        // O_EXCL makes this succeed only if this very call created the file, so existed can be
        // reported reliably; a plain O_CREAT could not tell the two cases apart. EEXIST sends the
        // loop back to the plain open.
        const int created = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (created >= 0 || errno != EEXIST) {
            existed = false;
            return created;
        }
    }
}

QrtOpenResult Failure(DWORD dwError, int err) { return QrtOpenResult{-1, dwError, err}; }

// The caller reads errno before calling, because close may overwrite it.
QrtOpenResult FailAndClose(int fd, DWORD dwError, int err)
{
    close(fd);
    return Failure(dwError, err);
}

} // namespace

// The folder is looked up only for ENOENT. For "a/b/c.txt" that is "a/b", for "/c.txt" it is "/",
// and for a bare "c.txt" the current folder.
DWORD QrtPathError(const std::string &path, int err)
{
    if (err != ENOENT) {
        return QrtWin32ErrorFromErrno(err);
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD QrtFileNameToUtf8(LPCWSTR lpFileName, std::string &path)
{
    if (lpFileName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!qrt::Utf16ToUtf8(lpFileName, path)) {
        return ERROR_INVALID_NAME;
    }
    return path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_SUCCESS;
}

// Every failure after the open goes through FailAndClose, so the caller gets a descriptor to close
// only on success.
QrtOpenResult QrtOpenFile(const std::string &path, DWORD dwAccess, DWORD dwShareMode, DWORD dwCreationDisposition)
{
    const int flags = OpenFlags(dwAccess, dwCreationDisposition);
    bool existed = false;
    const int fd = OpenOrCreate(path, flags, dwCreationDisposition, existed);
    if (fd < 0) {
        // Saved first, since the stat inside QrtPathError can change errno.
        const int err = errno;
        return Failure(QrtPathError(path, err), err);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        return FailAndClose(fd, QrtWin32ErrorFromErrno(err), err);
    }
    // open(2) accepts a folder for reading, so a folder has to be turned away here.
    if (S_ISDIR(st.st_mode)) {
        return FailAndClose(fd, ERROR_ACCESS_DENIED, EISDIR);
    }
    const bool fdReadable = (flags & O_ACCMODE) != O_WRONLY;
    const DWORD dwShare = QrtClaimShareAccess(fd, fdReadable, ShareAccessOf(dwAccess), dwShareMode);
    if (dwShare != ERROR_SUCCESS) {
        return FailAndClose(fd, dwShare, dwShare == ERROR_SHARING_VIOLATION ? EACCES : EIO);
    }
    // An empty file is left as it is: cutting it to nothing changes nothing
    // and only makes the file system flush it again at close.
    const bool truncate =
        ((dwCreationDisposition == CREATE_ALWAYS && existed) || dwCreationDisposition == TRUNCATE_EXISTING) &&
        st.st_size > 0;
    if (truncate && ftruncate(fd, 0) != 0) {
        const int err = errno;
        return FailAndClose(fd, QrtWin32ErrorFromErrno(err), err);
    }
    // OPEN_EXISTING and TRUNCATE_EXISTING also leave existed true but report plain success. An
    // empty file opened with CREATE_ALWAYS still reports ERROR_ALREADY_EXISTS, although nothing
    // was cut.
    const bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    return QrtOpenResult{fd, reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS, 0};
}
