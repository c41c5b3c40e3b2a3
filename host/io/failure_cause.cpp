/*
 * Clears or captures a thread's two error values and judges from either one whether the disk was
 * full.
 */
#include "host/io/failure_cause.h"

#include <qrt/win32.h>

#include <cerrno>

void CFailureCause::ResetThisThread()
{
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

CFailureCause CFailureCause::OfThisThread()
{
    // Copied first, before the other call could change it.
    const int nErrno = errno;
    return {GetLastError(), nErrno};
}

bool CFailureCause::IsDiskFull() const
{
    const auto isFull = [](DWORD dwError) { return dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL; };
    return isFull(dwLastError) || isFull(QrtWin32ErrorFromErrno(nErrno));
}
