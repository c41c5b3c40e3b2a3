/*
 * Wraps one Win32 file handle for writing. Create opens it, Write and Seek need it open, and
 * Close, which the destructor also calls, gives it back. An error from Create, Write or Close
 * stays in m_hrFailure, and later writes return it without touching the file; a failed Seek is
 * reported but not kept.
 */
#include "bundled/common/output_file.h"

namespace {

HRESULT LastErrorResult()
{
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    // The last error can be 0, for instance after a short write, and would then convert to S_OK;
    // E_FAIL keeps the failure visible.
    return FAILED(hr) ? hr : E_FAIL;
}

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

HRESULT COutputFile::Write(const void *pv, size_t cb)
{
    if (FAILED(m_hrFailure)) {
        return m_hrFailure;
    }
    if (!IsOpen()) {
        return E_UNEXPECTED;
    }
    const BYTE *pb = static_cast<const BYTE *>(pv);
    while (cb > 0) {
        // WriteFile counts in 32 bits, so a large block goes out in parts of at most 1 GiB: 2.5
        // GiB takes three calls.
        const DWORD cbPart = cb > 0x40000000u ? 0x40000000u : static_cast<DWORD>(cb);
        DWORD cbWritten = 0;
        if (!WriteFile(m_hFile, pb, cbPart, &cbWritten, nullptr) || cbWritten != cbPart) {
            m_hrFailure = LastErrorResult();
            return m_hrFailure;
        }
        pb += cbPart;
        cb -= cbPart;
    }
    return S_OK;
}

HRESULT COutputFile::Seek(LONGLONG llOffset, DWORD dwMethod, LONGLONG *pllPos)
{
    if (!IsOpen()) {
        return E_UNEXPECTED;
    }
    LARGE_INTEGER liMove;
    liMove.QuadPart = llOffset;
    LARGE_INTEGER liPos;
    liPos.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, liMove, &liPos, dwMethod)) {
        return LastErrorResult();
    }
    if (pllPos != nullptr) {
        *pllPos = liPos.QuadPart;
    }
    return S_OK;
}

HRESULT COutputFile::Close()
{
    if (!IsOpen()) {
        return S_OK;
    }
    const BOOL bClosed = CloseHandle(m_hFile);
    // Reset even when CloseHandle fails, so that a second Close does not release the handle again.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!bClosed && SUCCEEDED(m_hrFailure)) {
        m_hrFailure = LastErrorResult();
    }
    return m_hrFailure;
}
