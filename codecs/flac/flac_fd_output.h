// CFlacFdOutput: a FLAC stream written to a file descriptor that the caller
// opened and closes. The stream starts at the descriptor's position when the
// output is made; the header is rewritten with pwrite, so a pipe, a terminal
// or a descriptor opened for appending keeps the header as first written.
#pragma once

#include "codecs/flac/flac_output.h"

class CFlacFdOutput final : public CFlacOutput {
public:
    explicit CFlacFdOutput(int fd);

    int Append(const uint8_t *pb, size_t cb) override;
    bool CanOverwrite() const override { return m_bCanOverwrite; }
    int Overwrite(uint64_t nOffset, const uint8_t *pb, size_t cb) override;

private:
    int m_fd;
    bool m_bCanOverwrite;
    int64_t m_llStart; // the descriptor's offset where the stream begins
};
