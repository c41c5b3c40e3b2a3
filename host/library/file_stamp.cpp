/*
 * Gives a stamp to regular files alone: a folder, a device or a failed stat gives none. Seconds
 * are widened to 64 bits before they are multiplied.
 */
#include "host/library/file_stamp.h"

#include <sys/stat.h>

std::optional<CFileStamp> StatFileStamp(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    constexpr int64_t kNsPerSecond = 1000000000;
    return CFileStamp{static_cast<int64_t>(info.st_size),
                      static_cast<int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec};
}
