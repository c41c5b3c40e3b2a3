/*
 * Runs a core's output on POSIX calls and remembers how they failed. A failing call goes straight
 * to Failed, which reads errno, so nothing may disturb errno in between. A failed write, cut or
 * close blocks later writes until Create or Attach clears the flags, while a failed read or move
 * does not.
 */
#include "codecs/common/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

CFileOutput::~CFileOutput() { Close(); }

bool CFileOutput::Create(const std::string &path)
{
    // Close comes first because it can itself set the failure fields that are cleared next.
    Close();
    m_bWriteFailed = false;
    m_nErrno = 0;
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    m_bOwned = m_fd >= 0;
    return m_bOwned || Failed(false);
}

void CFileOutput::Attach(int fd)
{
    Close();
    m_fd = fd;
    m_bOwned = false;
    m_bWriteFailed = false;
    m_nErrno = 0;
}

bool CFileOutput::Close()
{
    const int fd = m_fd;
    const bool bOwned = m_bOwned;
    // Cleared before close(), so a second Close, such as the destructor's, cannot close a number
    // that may by then belong to another file.
    m_fd = -1;
    m_bOwned = false;
    // An interrupted close is neither retried nor counted as a failure: Linux has already released
    // the descriptor by then.
    if (bOwned && close(fd) != 0 && errno != EINTR) {
        return Failed(true);
    }
    return !m_bWriteFailed;
}

bool CFileOutput::Failed(bool bWrite)
{
    // The first failed write's errno is the one reported; a failed read or move only while no write failed.
    if (m_nErrno == 0 || (bWrite && !m_bWriteFailed)) {
        m_nErrno = errno != 0 ? errno : EIO;
    }
    m_bWriteFailed = m_bWriteFailed || bWrite;
    return false;
}

bool CFileOutput::Write(const void *pv, size_t cb)
{
    if (m_bWriteFailed) {
        return false;
    }
    const auto *pb = static_cast<const unsigned char *>(pv);
    while (cb > 0) {
        const ssize_t cbDone = write(m_fd, pb, cb);
        if (cbDone < 0 && errno == EINTR) {
            continue;
        }
        if (cbDone <= 0) {
            // A write that returns 0 sets no errno, and repeating it could loop forever, so it is
            // reported as a full disk.
            errno = cbDone == 0 ? ENOSPC : errno;
            return Failed(true);
        }
        pb += cbDone;
        cb -= static_cast<size_t>(cbDone);
    }
    return true;
}

bool CFileOutput::Read(void *pv, size_t cb, size_t *pcbRead)
{
    auto *pb = static_cast<unsigned char *>(pv);
    size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t cbPart = read(m_fd, pb + cbDone, cb - cbDone);
        if (cbPart < 0 && errno == EINTR) {
            continue;
        }
        if (cbPart < 0) {
            *pcbRead = cbDone;
            return Failed(false);
        }
        if (cbPart == 0) {
            break;
        }
        cbDone += static_cast<size_t>(cbPart);
    }
    *pcbRead = cbDone;
    return true;
}

bool CFileOutput::Seek(int64_t llOffset, int nWhence, int64_t *pllPosition)
{
    const off_t llPosition = lseek(m_fd, static_cast<off_t>(llOffset), nWhence);
    if (llPosition < 0) {
        return Failed(false);
    }
    if (pllPosition != nullptr) {
        *pllPosition = llPosition;
    }
    return true;
}

bool CFileOutput::Truncate(int64_t llLength)
{
    return ftruncate(m_fd, static_cast<off_t>(llLength)) == 0 || Failed(true);
}
