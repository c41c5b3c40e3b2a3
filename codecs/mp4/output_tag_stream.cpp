/*
 * Lets TagLib read and edit a CEncodedOutput as if it were a file, by turning its stream calls
 * into Seek, Read, Write and Truncate. Insertion and removal share one path: MoveTail shifts the
 * bytes behind the edited range, then the new data is written in the gap. The write calls return
 * nothing, so a caller has to ask the output itself whether a write failed.
 */
#include "codecs/mp4/output_tag_stream.h"

#include <cstdio>
#include <vector>

namespace {

constexpr long kMoveChunk = 65536;

} // namespace

TagLib::ByteVector COutputTagStream::readBlock(unsigned long length)
{
    TagLib::ByteVector data(static_cast<unsigned int>(length), 0);
    size_t cbRead = 0;
    m_output.Read(data.data(), length, &cbRead);
    // Near the end of the file fewer bytes arrive, and the block shrinks to them.
    data.resize(static_cast<unsigned int>(cbRead));
    return data;
}

void COutputTagStream::writeBlock(const TagLib::ByteVector &data) { m_output.Write(data.data(), data.size()); }

void COutputTagStream::seek(long offset, Position p)
{
    const int nWhence = p == Beginning ? SEEK_SET : p == Current ? SEEK_CUR : SEEK_END;
    m_output.Seek(offset, nWhence, nullptr);
}

long COutputTagStream::tell() const
{
    int64_t llPosition = 0;
    return m_output.Seek(0, SEEK_CUR, &llPosition) ? static_cast<long>(llPosition) : -1;
}

long COutputTagStream::length()
{
    // The position is put back after measuring, as TagLib may read on from it.
    int64_t llHere = 0;
    int64_t llEnd = 0;
    if (!m_output.Seek(0, SEEK_CUR, &llHere) || !m_output.Seek(0, SEEK_END, &llEnd)) {
        return 0;
    }
    m_output.Seek(llHere, SEEK_SET, nullptr);
    return static_cast<long>(llEnd);
}

void COutputTagStream::truncate(long length) { m_output.Truncate(length); }

void COutputTagStream::MoveTail(long llFrom, long llShift)
{
    const long llEnd = length();
    std::vector<char> chunk(static_cast<size_t>(kMoveChunk));
    size_t cbRead = 0;
    if (llShift > 0) {
        // Growing copies from the back, so no chunk overwrites bytes still to be moved. With the
        // end at 100000, llFrom 10000 and a shift of 100, 65536 bytes go from 34464 to 34564, then
        // 24464 from 10000 to 10100.
        for (long llPart = llEnd; llPart > llFrom;) {
            const long cbPart = llPart - llFrom < kMoveChunk ? llPart - llFrom : kMoveChunk;
            llPart -= cbPart;
            if (!m_output.Seek(llPart, SEEK_SET, nullptr) ||
                !m_output.Read(chunk.data(), static_cast<size_t>(cbPart), &cbRead) ||
                !m_output.Seek(llPart + llShift, SEEK_SET, nullptr) || !m_output.Write(chunk.data(), cbRead)) {
                return;
            }
        }
        return;
    }
    // Shrinking copies from the front for the same reason, and the leftover end is cut off last.
    for (long llPart = llFrom; llPart < llEnd; llPart += kMoveChunk) {
        const long cbPart = llEnd - llPart < kMoveChunk ? llEnd - llPart : kMoveChunk;
        if (!m_output.Seek(llPart, SEEK_SET, nullptr) ||
            !m_output.Read(chunk.data(), static_cast<size_t>(cbPart), &cbRead) ||
            !m_output.Seek(llPart + llShift, SEEK_SET, nullptr) || !m_output.Write(chunk.data(), cbRead)) {
            return;
        }
    }
    m_output.Truncate(llEnd + llShift);
}

void COutputTagStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    const long llShift = static_cast<long>(data.size()) - static_cast<long>(replace);
    if (llShift != 0) {
        MoveTail(static_cast<long>(start + replace), llShift);
    }
    seek(static_cast<long>(start));
    writeBlock(data);
}

void COutputTagStream::removeBlock(unsigned long start, unsigned long length)
{
    insert(TagLib::ByteVector(), start, length);
}
