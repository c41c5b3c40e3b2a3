// COutputTagStream: a core's output as TagLib's stream, so that TagLib adds
// items to an MP4 file on any output a core writes (a path, a descriptor, or
// the caller's), not only on a path of its own.
#pragma once

#include <taglib/tiostream.h>

#include "codecs/common/encoded_output.h"

class COutputTagStream final : public TagLib::IOStream {
public:
    explicit COutputTagStream(CEncodedOutput &output) : m_output(output) {}

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    // Writes data over replace bytes at start, moving what follows them.
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    // Moves the bytes from llFrom to the end by llShift (either way).
    void MoveTail(long llFrom, long llShift);

    CEncodedOutput &m_output;
};
