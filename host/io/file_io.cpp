/*
 * Loops over write until a buffer is out, and reads the environment for a temporary folder.
 */
#include "host/io/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool WriteAll(int fd, const void *pData, size_t cb)
{
    const char *p = static_cast<const char *>(pData);
    while (cb > 0) {
        const ssize_t n = write(fd, p, cb);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // After a short write, say 3000 of 8192 bytes, the next call starts at byte 3000.
        p += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

std::string TemporaryFolder()
{
    const char *pszTmp = std::getenv("TMPDIR");
    return pszTmp != nullptr && pszTmp[0] == '/' ? std::string(pszTmp) : std::string("/tmp");
}
