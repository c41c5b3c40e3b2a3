// Share-mode records as open-file-description locks.
#include "share_modes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Six ranges of kSlots bytes from kBase: access read, write, delete, then
// denied read, write, delete. A readable descriptor marks a range with a
// shared lock on its first byte; a write-only one, which may take only
// exclusive locks, with an exclusive lock on a free byte of its own.
constexpr off_t kBase = off_t{1} << 62;
constexpr off_t kSlots = off_t{1} << 32;
constexpr int kAccessRange = 0;
constexpr int kDenyRange = 3;
constexpr DWORD kBits[] = {kShareAccessRead, kShareAccessWrite, kShareAccessDelete};

std::atomic<uint32_t> g_nextSlot{0};

// File systems without open-file-description locks keep no share records.
bool LocksUnsupported(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

DWORD LockError(int err) { return LocksUnsupported(err) ? ERROR_SUCCESS : QrtWin32ErrorFromErrno(err); }

off_t RangeStart(int range) { return kBase + range * kSlots; }

struct flock LockRecord(short type, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fl;
}

// Whether another open file description holds a lock in the range.
bool RangeHeld(int fd, int range, DWORD &dwError)
{
    struct flock fl = LockRecord(F_WRLCK, RangeStart(range), kSlots);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        dwError = LockError(errno);
        return false;
    }
    return fl.l_type != F_UNLCK;
}

DWORD MarkRange(int fd, bool fdReadable, int range)
{
    if (fdReadable) {
        struct flock fl = LockRecord(F_RDLCK, RangeStart(range), 1);
        return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? ERROR_SUCCESS : LockError(errno);
    }
    // Under the guard no other opener marks at the same time, so a byte found free stays free.
    const uint32_t first = g_nextSlot.fetch_add(1) ^ (static_cast<uint32_t>(getpid()) * 2654435761u);
    for (uint32_t i = 0; i < 4096; ++i) {
        const off_t slot = 1 + static_cast<off_t>((first + i) % static_cast<uint32_t>(kSlots - 1));
        struct flock fl = LockRecord(F_WRLCK, RangeStart(range) + slot, 1);
        if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
            return LockError(errno);
        }
        if (fl.l_type == F_UNLCK) {
            fl = LockRecord(F_WRLCK, RangeStart(range) + slot, 1);
            return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? ERROR_SUCCESS : LockError(errno);
        }
    }
    return ERROR_SHARING_VIOLATION;
}

DWORD CheckConflicts(int fd, DWORD dwAccess, DWORD dwShareMode)
{
    DWORD dwError = ERROR_SUCCESS;
    for (int i = 0; i < 3; ++i) {
        const bool wanted = (dwAccess & kBits[i]) != 0 && RangeHeld(fd, kDenyRange + i, dwError);
        const bool denied = (dwShareMode & kBits[i]) == 0 && RangeHeld(fd, kAccessRange + i, dwError);
        if (dwError != ERROR_SUCCESS) {
            return dwError;
        }
        if (wanted || denied) {
            return ERROR_SHARING_VIOLATION;
        }
    }
    return ERROR_SUCCESS;
}

DWORD Record(int fd, bool fdReadable, DWORD dwAccess, DWORD dwShareMode)
{
    for (int i = 0; i < 3; ++i) {
        DWORD dwError = ERROR_SUCCESS;
        if ((dwAccess & kBits[i]) != 0) {
            dwError = MarkRange(fd, fdReadable, kAccessRange + i);
        }
        if (dwError == ERROR_SUCCESS && (dwShareMode & kBits[i]) == 0) {
            dwError = MarkRange(fd, fdReadable, kDenyRange + i);
        }
        if (dwError != ERROR_SUCCESS) {
            return dwError;
        }
    }
    return ERROR_SUCCESS;
}

// Holds the exclusive flock that makes a check and its record one step.
class CShareGuard {
public:
    explicit CShareGuard(int fd) : m_fd(fd)
    {
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_bLocked = false;
                m_dwError = LockError(errno);
                return;
            }
        }
    }
    ~CShareGuard()
    {
        if (m_bLocked) {
            flock(m_fd, LOCK_UN);
        }
    }
    CShareGuard(const CShareGuard &) = delete;
    CShareGuard &operator=(const CShareGuard &) = delete;

    DWORD Error() const { return m_dwError; }

private:
    int m_fd;
    bool m_bLocked = true;
    DWORD m_dwError = ERROR_SUCCESS;
};

} // namespace

DWORD QrtClaimShareAccess(int fd, bool fdReadable, DWORD dwAccess, DWORD dwShareMode)
{
    if (dwAccess == 0) {
        return ERROR_SUCCESS;
    }
    const CShareGuard guard(fd);
    DWORD dwError = guard.Error();
    if (dwError == ERROR_SUCCESS) {
        dwError = CheckConflicts(fd, dwAccess, dwShareMode);
    }
    return dwError == ERROR_SUCCESS ? Record(fd, fdReadable, dwAccess, dwShareMode) : dwError;
}

DWORD QrtDeleteIfShared(int fd, const char *path)
{
    const CShareGuard guard(fd);
    DWORD dwError = guard.Error();
    if (dwError == ERROR_SUCCESS) {
        dwError = CheckConflicts(fd, kShareAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    }
    if (dwError == ERROR_SUCCESS && unlink(path) != 0) {
        dwError = QrtWin32ErrorFromErrno(errno);
    }
    return dwError;
}
