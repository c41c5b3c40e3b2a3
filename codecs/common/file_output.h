// CFileOutput: a core's output on a file descriptor, either one it creates
// from a path (and closes) or the caller's (left open).
#pragma once

#include <string>

#include "codecs/common/encoded_output.h"

class CFileOutput final : public CEncodedOutput {
public:
    CFileOutput() = default;
    ~CFileOutput() override;
    CFileOutput(const CFileOutput &) = delete;
    CFileOutput &operator=(const CFileOutput &) = delete;

    // Creates the file, or empties the one there, for reading and writing (mode 0666 less the umask).
    bool Create(const std::string &path);
    // Writes to fd, which stays the caller's: Close leaves it open.
    void Attach(int fd);
    // Closes a descriptor Create opened; false when closing it reported a failure.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }

    bool Write(const void *pv, size_t cb) override;
    bool Read(void *pv, size_t cb, size_t *pcbRead) override;
    bool Seek(int64_t llOffset, int nWhence, int64_t *pllPosition) override;
    bool Truncate(int64_t llLength) override;
    int FailureErrno() const override { return m_nErrno; }
    bool WriteFailed() const override { return m_bWriteFailed; }

private:
    bool Failed(bool bWrite);

    int m_fd = -1;
    bool m_bOwned = false;
    bool m_bWriteFailed = false;
    int m_nErrno = 0;
};
