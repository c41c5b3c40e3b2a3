/*
 * Appends encoded bytes with write and patches earlier ones with pwrite, which leaves the file
 * position where the next append needs it; both loops carry on after a partial write or EINTR.
 */
#include "codecs/flac/flac_fd_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsAppendOnly(int fd)
{
    // On Linux pwrite to an O_APPEND descriptor ignores the offset, so a rewritten header would
    // land at the end; a failed query counts as append-only too.
    const int flags = fcntl(fd, F_GETFL);
    return flags == -1 || (flags & O_APPEND) != 0;
}

} // namespace

CFlacFdOutput::CFlacFdOutput(int fd) : m_fd(fd), m_bCanOverwrite(false), m_llStart(lseek(fd, 0, SEEK_CUR))
{
    m_bCanOverwrite = m_llStart >= 0 && !IsAppendOnly(fd);
}

int CFlacFdOutput::Append(const uint8_t *pb, size_t cb)
{
    while (cb > 0) {
        const ssize_t cbDone = write(m_fd, pb, cb);
        if (cbDone < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as ENOSPC instead of looping forever.
        if (cbDone <= 0) {
            return cbDone < 0 ? errno : ENOSPC;
        }
        pb += cbDone;
        cb -= static_cast<size_t>(cbDone);
    }
    return 0;
}

int CFlacFdOutput::Overwrite(uint64_t nOffset, const uint8_t *pb, size_t cb)
{
    if (!m_bCanOverwrite) {
        return ESPIPE;
    }
    auto llAt = static_cast<off_t>(m_llStart + static_cast<int64_t>(nOffset));
    while (cb > 0) {
        const ssize_t cbDone = pwrite(m_fd, pb, cb, llAt);
        if (cbDone < 0 && errno == EINTR) {
            continue;
        }
        if (cbDone <= 0) {
            return cbDone < 0 ? errno : ENOSPC;
        }
        pb += cbDone;
        cb -= static_cast<size_t>(cbDone);
        llAt += cbDone;
    }
    return 0;
}
