// The lock between the processes writing one registry file: an exclusive
// flock on a lock file beside it, which the holder removes as it lets go, so
// that no lock file stays behind once the writers are done.
#pragma once

#include <string>

#include <qrt/wintypes.h>

class CRegistryWriterLock {
public:
    // Waits for the lock of the lock file at path (created when missing);
    // ERROR_SUCCESS, or the Win32 code of the failed file call.
    DWORD Acquire(const std::string &path);
    // Removes the lock file and lets the next writer in.
    void Release();

private:
    std::string m_path;
    int m_fd = -1;
};
