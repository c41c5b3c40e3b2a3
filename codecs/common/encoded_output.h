// CEncodedOutput: where a core writes its file. A core writes in order, and
// the formats that complete their file afterwards (MP4's boxes and items,
// libsndfile's headers) also move in it, read from it and cut it. The first
// failed write is kept: every later write fails too.
#pragma once

#include <cstddef>
#include <cstdint>

class CEncodedOutput {
public:
    virtual ~CEncodedOutput() = default;

    virtual bool Write(const void *pv, size_t cb) = 0;
    // Up to cb bytes from the current position; *pcbRead is 0 at the end.
    virtual bool Read(void *pv, size_t cb, size_t *pcbRead) = 0;
    // nWhence: SEEK_SET, SEEK_CUR or SEEK_END; *pllPosition (when given) receives the new position.
    virtual bool Seek(int64_t llOffset, int nWhence, int64_t *pllPosition) = 0;
    virtual bool Truncate(int64_t llLength) = 0;
    // The errno of the first failed write, read, move or cut; 0 while none failed.
    virtual int FailureErrno() const = 0;
    // A write has failed: every later one fails too.
    virtual bool WriteFailed() const = 0;
};
