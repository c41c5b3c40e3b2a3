// What the sync record compares a file by before it reads its content: the
// size and the modification time in nanoseconds, as stat gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct CFileStamp {
    int64_t llSize = 0;
    int64_t llMtimeNs = 0;

    bool operator==(const CFileStamp &) const = default;
};

// The stamp of the file a path names (links followed); none when there is no file there.
std::optional<CFileStamp> StatFileStamp(const std::string &path);
