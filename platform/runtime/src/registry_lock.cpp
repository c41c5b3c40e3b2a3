// Taking and removing the registry's lock file.
//
// Removing a lock file races with the writers waiting on it: a waiter that
// opened the file before the holder removed it is given the flock of a file
// no longer in the folder, while a newcomer creates a fresh file at the same
// path and locks that one; both would go on as the only writer. So the holder
// removes the file while it still holds the flock, and a writer that is given
// the flock holds the lock only when the path still names the very file it
// locked; otherwise it closes that file and starts again. The file a path
// names is thus removed only by its holder, and at most one writer at a time
// holds the flock of the file the path names.
#include "registry_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <qrt/win32.h>

namespace {

// 0, or the errno of the failed flock.
int LockExclusive(int fd)
{
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Whether path still names the file open as fd; false with err set when that
// cannot be told.
bool PathNamesFile(const std::string &path, int fd, int &err)
{
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0) {
        err = errno;
        return false;
    }
    if (stat(path.c_str(), &named) != 0) {
        err = errno == ENOENT ? 0 : errno;
        return false;
    }
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

DWORD CRegistryWriterLock::Acquire(const std::string &path)
{
    for (;;) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return QrtWin32ErrorFromErrno(errno);
        }
        int err = LockExclusive(fd);
        if (err == 0 && PathNamesFile(path, fd, err)) {
            m_path = path;
            m_fd = fd;
            return ERROR_SUCCESS;
        }
        close(fd);
        if (err != 0) {
            return QrtWin32ErrorFromErrno(err);
        }
    }
}

void CRegistryWriterLock::Release()
{
    if (m_fd < 0) {
        return;
    }
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
}
