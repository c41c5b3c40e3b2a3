// CFlacEncoderCore: how a stream is encoded once it is open, serially on the
// caller's thread or in runs on several threads.
#pragma once

#include <cstddef>
#include <cstdint>

class CFlacEncoderCore {
public:
    virtual ~CFlacEncoderCore() = default;
    // Little-endian interleaved PCM of any length (a frame may be split across calls).
    virtual bool Write(const uint8_t *pb, size_t cb) = 0;
    // Encodes what is left, then completes the header where the output allows it.
    virtual bool Finish() = 0;
};
