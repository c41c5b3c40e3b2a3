// COutputFile: the file a component writes, opened through the runtime's
// Win32 calls (UTF-16 path, share modes). The first failed write is kept:
// every later write fails with it.
#pragma once

#include <qrt/win32.h>

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile &) = delete;
    COutputFile &operator=(const COutputFile &) = delete;

    // Creates the file empty (or empties it); fails for a null path or a missing folder.
    HRESULT Create(LPCWSTR pszPath);
    HRESULT Write(const void *pv, size_t cb);
    // Moves the write position (FILE_BEGIN, FILE_CURRENT or FILE_END); *pllPos receives the new one.
    HRESULT Seek(LONGLONG llOffset, DWORD dwMethod, LONGLONG *pllPos);
    HRESULT Close();
    BOOL IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    HRESULT Failure() const { return m_hrFailure; }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    HRESULT m_hrFailure = S_OK;
};
