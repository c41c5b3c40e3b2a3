// Small POSIX file helpers the host's parts share.
#pragma once

#include <cstddef>
#include <string>

// Writes the whole buffer, resuming after interruptions and short writes.
// False with errno set when a write fails.
bool WriteAll(int fd, const void *pData, size_t cb);

// The folder for temporary files: $TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryFolder();
