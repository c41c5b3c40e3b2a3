// What a thread's last error and errno say right after a call failed on it.
// The converter's writers report a full disk as E_FAIL and a writer status,
// while the file calls under them left ERROR_DISK_FULL (the runtime's file
// calls) or ENOSPC (the C library's, under libFLAC) on the thread that wrote.
#pragma once

#include <qrt/wintypes.h>

struct CFailureCause {
    DWORD dwLastError = 0;
    int nErrno = 0;

    // Clears both before the call whose failure is to be explained, so that an
    // earlier failure on the same thread is not taken for its cause.
    static void ResetThisThread();
    // Read at once after the failed call, before anything else can change them.
    static CFailureCause OfThisThread();

    bool IsDiskFull() const;
};
