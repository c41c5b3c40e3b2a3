// Share modes between handles of this layer, in this and other processes.
//
// Each open file description records its handle's access (read, write,
// delete) and the access it denies to others (the share bits it lacks) as
// open-file-description locks on reserved byte ranges far beyond any real
// file size. An opener checks and records under an exclusive flock on the
// file, so that check and record are one step between processes.
#pragma once

#include <qrt/win32.h>

// Access bits in the positions of the FILE_SHARE_* bits they correspond to.
constexpr DWORD kShareAccessRead = FILE_SHARE_READ;
constexpr DWORD kShareAccessWrite = FILE_SHARE_WRITE;
constexpr DWORD kShareAccessDelete = FILE_SHARE_DELETE;

// Records dwAccess and dwShareMode on fd; ERROR_SHARING_VIOLATION when another
// handle denies that access or holds access that dwShareMode denies. An open
// without access (dwAccess 0) neither conflicts nor is recorded.
DWORD QrtClaimShareAccess(int fd, bool fdReadable, DWORD dwAccess, DWORD dwShareMode);

// Unlinks path (open as fd) unless a handle denies deletion (ERROR_SHARING_VIOLATION).
DWORD QrtDeleteIfShared(int fd, const char *path);
