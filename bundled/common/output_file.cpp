/*
 * Wraps one Win32 file handle and remembers its first failure in m_hrFailure. Create opens the
 * handle and resets that result; Write refuses to go on once it holds a failure, while Read and
 * Seek neither check nor change it. FailureErrno translates it for callers that expect errno
 * values, and Close returns it.
 */
#include "bundled/common/output_file.h"

#include <cerrno>
#include <cstdio>

namespace {

HRESULT LastErrorResult()
{
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure that left no error code, as a short write may,
    // is turned into E_FAIL.
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    return FAILED(hr) ? hr : E_FAIL;
}

// ReadFile and WriteFile count in a DWORD, which a size_t can exceed; at 1 GiB per call, a 2.5 GiB
// block goes out as 1, 1 and 0.5 GiB.
constexpr DWORD kMaxCall = 0x40000000u;

} // namespace

COutputFile::~COutputFile() { Close(); }

HRESULT COutputFile::Create(LPCWSTR pszPath)
{
    if (pszPath == nullptr) {
        return E_POINTER;
    }
    if (IsOpen()) {
        return E_UNEXPECTED;
    }
    m_hFile = CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    m_hrFailure = IsOpen() ? S_OK : LastErrorResult();
    return m_hrFailure;
}

bool COutputFile::Write(const void *pv, size_t cb)
{
    if (FAILED(m_hrFailure) || !IsOpen()) {
        return false;
    }
    const BYTE *pb = static_cast<const BYTE *>(pv);
    while (cb > 0) {
        const DWORD cbPart = cb > kMaxCall ? kMaxCall : static_cast<DWORD>(cb);
        DWORD cbWritten = 0;
        if (!WriteFile(m_hFile, pb, cbPart, &cbWritten, nullptr) || cbWritten != cbPart) {
            m_hrFailure = LastErrorResult();
            return false;
        }
        pb += cbPart;
        cb -= cbPart;
    }
    return true;
}

bool COutputFile::Read(void *pv, size_t cb, size_t *pcbRead)
{
    *pcbRead = 0;
    BYTE *pb = static_cast<BYTE *>(pv);
    while (IsOpen() && *pcbRead < cb) {
        const size_t cbLeft = cb - *pcbRead;
        DWORD cbDone = 0;
        if (!ReadFile(m_hFile, pb + *pcbRead, cbLeft > kMaxCall ? kMaxCall : static_cast<DWORD>(cbLeft), &cbDone,
                      nullptr)) {
            return false;
        }
        // A successful read of 0 bytes is the end of the file: the result is still true, and
        // *pcbRead tells how much was there.
        if (cbDone == 0) {
            break;
        }
        *pcbRead += cbDone;
    }
    return IsOpen();
}

bool COutputFile::Seek(int64_t llOffset, int nWhence, int64_t *pllPosition)
{
    if (!IsOpen()) {
        return false;
    }
    LARGE_INTEGER liMove;
    liMove.QuadPart = llOffset;
    LARGE_INTEGER liPos;
    liPos.QuadPart = 0;
    const DWORD dwMethod = nWhence == SEEK_CUR ? FILE_CURRENT : nWhence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(m_hFile, liMove, &liPos, dwMethod)) {
        return false;
    }
    if (pllPosition != nullptr) {
        *pllPosition = liPos.QuadPart;
    }
    return true;
}

bool COutputFile::Truncate(int64_t llLength)
{
    // SetEndOfFile cuts at the current position, hence the seek first; the position stays at
    // llLength afterwards.
    if (!Seek(llLength, SEEK_SET, nullptr) || !SetEndOfFile(m_hFile)) {
        m_hrFailure = FAILED(m_hrFailure) ? m_hrFailure : LastErrorResult();
        return false;
    }
    return true;
}

int COutputFile::FailureErrno() const
{
    if (m_hrFailure == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
        m_hrFailure == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)) {
        return ENOSPC;
    }
    return FAILED(m_hrFailure) ? EIO : 0;
}

HRESULT COutputFile::Close()
{
    if (!IsOpen()) {
        return S_OK;
    }
    const BOOL bClosed = CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    if (!bClosed && SUCCEEDED(m_hrFailure)) {
        m_hrFailure = LastErrorResult();
    }
    // Only the Close that releases the handle reports the kept failure; a second one returns S_OK,
    // while Failure() still holds the result.
    return m_hrFailure;
}
