// CFlacOutput: where an encoded FLAC stream goes. The encoder appends the
// stream in order and, once it is complete, overwrites the header it wrote
// first (STREAMINFO, seek table) where the output allows it.
#pragma once

#include <cstddef>
#include <cstdint>

class CFlacOutput {
public:
    virtual ~CFlacOutput() = default;

    // Appends cb bytes. Returns 0, or the errno value of the failure (ENOSPC
    // for a full disk); after a failure the encoder writes nothing more.
    virtual int Append(const uint8_t *pb, size_t cb) = 0;
    // Whether Overwrite can work (false for a pipe): without it the header
    // stays as first written, as libFLAC leaves it on an output it cannot seek.
    virtual bool CanOverwrite() const = 0;
    // Overwrites cb bytes already appended, nOffset bytes from the stream's
    // start. Returns 0 or an errno value.
    virtual int Overwrite(uint64_t nOffset, const uint8_t *pb, size_t cb) = 0;
};
