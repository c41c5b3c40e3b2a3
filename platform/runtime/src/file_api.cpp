// Win32 file handles: CreateFileW, ReadFile, WriteFile, the file pointer, the
// size and end of a file, CloseHandle and DeleteFileW. A handle is a heap
// object known to the runtime, so a stale or foreign one is refused with
// ERROR_INVALID_HANDLE rather than used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <new>
#include <string>
#include <unordered_set>

#include <qrt/win32.h>

#include "file_open.h"
#include "share_modes.h"

namespace {

// One open file. Its heap address is the HANDLE, and CloseHandle closes fd and deletes the object.
// dwAccess keeps what the caller asked for, because the descriptor can allow more: CREATE_ALWAYS
// with GENERIC_READ alone opens it O_RDWR.
struct QrtFile {
    int fd;
    DWORD dwAccess;
};

// Every file call looks its handle up: the lookups share the lock, so that
// conversions writing in parallel do not wait for each other; only opening and
// closing take it alone.
std::shared_mutex g_lock;
// Addresses of the live QrtFile objects. Testing a handle for membership never dereferences it, so
// any value a caller passes can be looked up.
std::unordered_set<HANDLE> g_files;

// The file of a live handle, or NULL with ERROR_INVALID_HANDLE.
QrtFile *FileOf(HANDLE hFile)
{
    std::shared_lock<std::shared_mutex> guard(g_lock);
    if (g_files.count(hFile) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<QrtFile *>(hFile);
}

// Callers must hold no result in the last error that they still need; it is overwritten here.
BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// Must directly follow the failed call, before anything else can change errno.
BOOL FailErrno() { return Fail(QrtWin32ErrorFromErrno(errno)); }

// The range test relies on the disposition constants being consecutive from CREATE_NEW to
// TRUNCATE_EXISTING. Truncating needs GENERIC_WRITE only for TRUNCATE_EXISTING; CREATE_ALWAYS is
// accepted with any access.
bool ValidArguments(DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationDisposition)
{
    const bool knownShare = (dwShareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) == 0;
    const bool knownDisposition = dwCreationDisposition >= CREATE_NEW && dwCreationDisposition <= TRUNCATE_EXISTING;
    const bool truncateWithoutWrite =
        dwCreationDisposition == TRUNCATE_EXISTING && (dwDesiredAccess & GENERIC_WRITE) == 0;
    return knownShare && knownDisposition && !truncateWithoutWrite;
}

// Moves the file pointer; ERROR_NEGATIVE_SEEK before the start.
bool MoveFilePointer(int fd, LONGLONG distance, DWORD dwMoveMethod, LONGLONG &position)
{
    // The new position is worked out as base plus distance, so that it can be checked before the
    // pointer moves. FILE_BEGIN leaves base at 0.
    LONGLONG base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = lseek(fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st {};
        base = fstat(fd, &st) == 0 ? st.st_size : -1;
    } else if (dwMoveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Negative when lseek or fstat failed, for example ESPIPE on a pipe.
    if (base < 0) {
        FailErrno();
        return false;
    }
    // base is not negative here, so neither -base nor INT64_MAX - base can overflow, while adding
    // first could. With base 100, a distance of -100 goes to 0 and -101 is refused with
    // ERROR_NEGATIVE_SEEK.
    if (distance < -base || distance > INT64_MAX - base) {
        SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return false;
    }
    // A position past the end is accepted; the file does not grow until something is written
    // there.
    position = lseek(fd, base + distance, SEEK_SET);
    if (position < 0) {
        FailErrno();
        return false;
    }
    return true;
}

} // namespace

extern "C" {

// Converts the name, checks the arguments, opens the file and then publishes the handle. Security
// attributes, flags and the template handle are ignored. Failure is INVALID_HANDLE_VALUE, not
// NULL.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE)
{
    std::string path;
    DWORD dwError = QrtFileNameToUtf8(lpFileName, path);
    if (dwError == ERROR_SUCCESS && !ValidArguments(dwDesiredAccess, dwShareMode, dwCreationDisposition)) {
        dwError = ERROR_INVALID_PARAMETER;
    }
    if (dwError != ERROR_SUCCESS) {
        SetLastError(dwError);
        return INVALID_HANDLE_VALUE;
    }
    const QrtOpenResult opened = QrtOpenFile(path, dwDesiredAccess, dwShareMode, dwCreationDisposition);
    if (opened.fd < 0) {
        SetLastError(opened.dwError);
        return INVALID_HANDLE_VALUE;
    }
    auto *file = new (std::nothrow) QrtFile{opened.fd, dwDesiredAccess};
    // No object owns the descriptor yet, so it has to be closed by hand.
    if (file == nullptr) {
        close(opened.fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    {
        // Until this insert the other file calls refuse the handle, so it comes after the object
        // is complete.
        std::unique_lock<std::shared_mutex> guard(g_lock);
        g_files.insert(file);
    }
    // The last error is set on success too: ERROR_ALREADY_EXISTS tells a caller of CREATE_ALWAYS
    // or OPEN_ALWAYS that the file was there before.
    SetLastError(opened.dwError);
    return file;
}

// Reads until the count is met or the file ends. End of file is not an error: the result is TRUE
// with a smaller count, 0 when the pointer already was at the end.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead != nullptr) {
        *lpNumberOfBytesRead = 0;
    }
    QrtFile *file = FileOf(hFile);
    if (file == nullptr) {
        return FALSE;
    }
    // Overlapped calls are not supported, and a NULL buffer passes only with a count of 0.
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Checked against the requested access, since the descriptor may be readable or writable
    // beyond it.
    if ((file->dwAccess & GENERIC_READ) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    DWORD done = 0;
    // read() may deliver less than asked: for 100 bytes it can return 60, and the next round asks
    // for the other 40 at offset 60.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = read(file->fd, static_cast<char *>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n == 0) {
            break;
        }
        if (n < 0 && errno != EINTR) {
            const int err = errno;
            // Bytes read before the failure are still reported, although the call returns FALSE.
            if (lpNumberOfBytesRead != nullptr) {
                *lpNumberOfBytesRead = done;
            }
            return Fail(QrtWin32ErrorFromErrno(err));
        }
        // n is negative here only after EINTR; nothing is added and the loop tries again.
        done += n > 0 ? static_cast<DWORD>(n) : 0;
    }
    if (lpNumberOfBytesRead != nullptr) {
        *lpNumberOfBytesRead = done;
    }
    return TRUE;
}

// Follows the same steps as ReadFile, with GENERIC_WRITE as the access needed, and repeats after
// short or interrupted writes until the whole count is written.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = 0;
    }
    QrtFile *file = FileOf(hFile);
    if (file == nullptr) {
        return FALSE;
    }
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((file->dwAccess & GENERIC_WRITE) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(file->fd, static_cast<const char *>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno != EINTR) {
            // What reached the file before the failure is reported, so that a
            // caller can account for a write cut short by a full disk.
            const int err = errno;
            if (lpNumberOfBytesWritten != nullptr) {
                *lpNumberOfBytesWritten = done;
            }
            return Fail(QrtWin32ErrorFromErrno(err));
        }
        done += n > 0 ? static_cast<DWORD>(n) : 0;
    }
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = done;
    }
    return TRUE;
}

// Returns the low 32 bits of the new position. With a high part given, the distance and the result
// are 64 bits wide, split over the two parameters.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG *lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    QrtFile *file = FileOf(hFile);
    if (file == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the LONG is sign-extended, so -1 moves back by one byte.
    LONGLONG distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr) {
        // The casts to uint32_t keep the low half from spreading its sign into the high half: high
        // 0 with low -1 is 4294967295, and high -1 with low -1 is -1.
        distance = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                         static_cast<uint32_t>(lDistanceToMove));
    }
    LONGLONG position = 0;
    if (lpDistanceToMoveHigh == nullptr) {
        // Without a high part the new position must fit in 32 bits; the pointer stays where it was otherwise.
        const LONGLONG before = lseek(file->fd, 0, SEEK_CUR);
        if (!MoveFilePointer(file->fd, distance, dwMoveMethod, position)) {
            return INVALID_SET_FILE_POINTER;
        }
        // MoveFilePointer has already moved the pointer by now, so it is put back to the position
        // saved before.
        if (position > static_cast<LONGLONG>(UINT32_MAX)) {
            lseek(file->fd, before, SEEK_SET);
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    } else if (!MoveFilePointer(file->fd, distance, dwMoveMethod, position)) {
        return INVALID_SET_FILE_POINTER;
    } else {
        *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    }
    // INVALID_SET_FILE_POINTER is also a possible low half of a valid position; clearing the last
    // error lets a caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    // Position 0x100000005 is stored as 1 in the high part and returned as 5.
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER *lpNewFilePointer, DWORD dwMoveMethod)
{
    QrtFile *file = FileOf(hFile);
    LONGLONG position = 0;
    if (file == nullptr || !MoveFilePointer(file->fd, liDistanceToMove.QuadPart, dwMoveMethod, position)) {
        return FALSE;
    }
    if (lpNewFilePointer != nullptr) {
        lpNewFilePointer->QuadPart = position;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER *lpFileSize)
{
    QrtFile *file = FileOf(hFile);
    if (file == nullptr) {
        return FALSE;
    }
    if (lpFileSize == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // fstat gives the size without disturbing the file pointer.
    struct stat st {};
    if (fstat(file->fd, &st) != 0) {
        return FailErrno();
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

// Makes the current file pointer the end of the file: data beyond it is cut off, and a file that
// was shorter is extended with zero bytes.
BOOL SetEndOfFile(HANDLE hFile)
{
    QrtFile *file = FileOf(hFile);
    if (file == nullptr) {
        return FALSE;
    }
    if ((file->dwAccess & GENERIC_WRITE) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        return FailErrno();
    }
    return TRUE;
}

// The handle leaves the set before its object is touched, so of two threads closing the same
// handle only one gets to delete it. The lock is dropped before close(), which may take long, so
// other files are not held up.
BOOL CloseHandle(HANDLE hObject)
{
    {
        std::unique_lock<std::shared_mutex> guard(g_lock);
        if (g_files.erase(hObject) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
    }
    auto *file = static_cast<QrtFile *>(hObject);
    const int result = close(file->fd);
    delete file;
    // An interrupted close counts as success; the handle is gone either way.
    return result == 0 || errno == EINTR ? TRUE : FailErrno();
}

// Regular files go through the share check in QrtDeleteIfShared, while other kinds are unlinked
// directly.
BOOL DeleteFileW(LPCWSTR lpFileName)
{
    std::string path;
    const DWORD dwName = QrtFileNameToUtf8(lpFileName, path);
    if (dwName != ERROR_SUCCESS) {
        return Fail(dwName);
    }
    struct stat st {};
    // lstat looks at a symbolic link itself, so deleting a link removes the link and not its
    // target.
    if (lstat(path.c_str(), &st) != 0) {
        return Fail(QrtPathError(path, errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    // A file that cannot be opened to read its share records is simply removed.
    const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    // Links, FIFOs and devices arrive here without being opened; opening a FIFO for reading would
    // wait for a writer.
    if (fd < 0) {
        return unlink(path.c_str()) == 0 ? TRUE : Fail(QrtPathError(path, errno));
    }
    const DWORD dwError = QrtDeleteIfShared(fd, path.c_str());
    // The descriptor was needed only for the check and is closed whatever the outcome.
    close(fd);
    return dwError == ERROR_SUCCESS ? TRUE : Fail(dwError);
}
}
