// COutputFile: the file a component writes, opened through the runtime's
// Win32 calls (UTF-16 path, share modes), and the output its encoder core
// writes. The first failed write is kept: every later write fails with it.
#pragma once

#include <qrt/win32.h>

#include "codecs/common/encoded_output.h"

class COutputFile final : public CEncodedOutput {
public:
    COutputFile() = default;
    ~COutputFile() override;
    COutputFile(const COutputFile &) = delete;
    COutputFile &operator=(const COutputFile &) = delete;

    // Creates the file empty (or empties it); fails for a null path or a missing folder.
    HRESULT Create(LPCWSTR pszPath);
    HRESULT Close();
    BOOL IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // The first failed write or close; S_OK while none failed.
    HRESULT Failure() const { return m_hrFailure; }

    bool Write(const void *pv, size_t cb) override;
    bool Read(void *pv, size_t cb, size_t *pcbRead) override;
    bool Seek(int64_t llOffset, int nWhence, int64_t *pllPosition) override;
    bool Truncate(int64_t llLength) override;
    int FailureErrno() const override;
    bool WriteFailed() const override { return FAILED(m_hrFailure); }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    HRESULT m_hrFailure = S_OK;
};
