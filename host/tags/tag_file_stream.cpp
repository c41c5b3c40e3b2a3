#include "host/tags/tag_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The most of the file held in memory while the audio moves.
constexpr size_t kMoveChunk = 1 << 20;

} // namespace

CTagFileStream::CTagFileStream(const std::string &path) : m_path(path)
{
    m_fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_nFailureErrno = errno;
    }
}

CTagFileStream::~CTagFileStream()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CTagFileStream::Finish()
{
    if (m_fd >= 0 && close(m_fd) != 0) {
        Fail(errno);
    }
    m_fd = -1;
    return m_nFailureErrno == 0;
}

void CTagFileStream::Fail(int nErrno)
{
    if (m_nFailureErrno == 0) {
        m_nFailureErrno = nErrno != 0 ? nErrno : EIO;
    }
}

TagLib::FileName CTagFileStream::name() const { return m_path.c_str(); }

// Once an operation failed, reads come back empty, so that TagLib stops
// rather than works on with a half-moved file.
TagLib::ByteVector CTagFileStream::readBlock(unsigned long length)
{
    const off_t fileLength = CurrentLength();
    if (!Usable() || m_position >= fileLength) {
        return {};
    }
    const auto cb = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(length), fileLength - m_position));
    TagLib::ByteVector data(static_cast<unsigned int>(cb));
    const size_t cbRead = ReadAt(data.data(), cb, m_position);
    data.resize(static_cast<unsigned int>(cbRead));
    m_position += static_cast<off_t>(cbRead);
    return data;
}

void CTagFileStream::writeBlock(const TagLib::ByteVector &data)
{
    if (Usable() && WriteAt(data.data(), data.size(), m_position)) {
        m_position += static_cast<off_t>(data.size());
    }
}

// Replaces replace bytes at start with data, moving what follows by the
// difference: from the end backwards when the file grows, so that no byte is
// overwritten before it has moved.
void CTagFileStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    if (data.size() < replace) {
        seek(static_cast<long>(start));
        writeBlock(data);
        removeBlock(start + data.size(), replace - data.size());
        return;
    }
    const auto tailStart = static_cast<off_t>(start + replace);
    const off_t fileLength = CurrentLength();
    if (Usable() && data.size() != replace && tailStart < fileLength) {
        MoveBytes(tailStart, static_cast<off_t>(start + data.size()), fileLength - tailStart);
    }
    seek(static_cast<long>(start));
    writeBlock(data);
}

void CTagFileStream::removeBlock(unsigned long start, unsigned long length)
{
    const off_t fileLength = CurrentLength();
    const auto tailStart = static_cast<off_t>(start + length);
    if (!Usable() || length == 0 || static_cast<off_t>(start) >= fileLength) {
        return;
    }
    const off_t cbTail = std::max<off_t>(fileLength - tailStart, 0);
    if (MoveBytes(tailStart, static_cast<off_t>(start), cbTail)) {
        truncate(static_cast<long>(static_cast<off_t>(start) + cbTail));
    }
}

bool CTagFileStream::readOnly() const { return m_fd < 0; }

bool CTagFileStream::isOpen() const { return m_fd >= 0; }

// A position before the start of the file is refused, as with a plain file.
void CTagFileStream::seek(long offset, Position p)
{
    off_t base = 0;
    if (p == Current) {
        base = m_position;
    } else if (p == End) {
        base = CurrentLength();
    }
    const off_t target = base + static_cast<off_t>(offset);
    if (target >= 0) {
        m_position = target;
    }
}

// Reads keep no end-of-file state to reset; a failure stays recorded.
void CTagFileStream::clear() {}

long CTagFileStream::tell() const { return static_cast<long>(m_position); }

long CTagFileStream::length() { return static_cast<long>(CurrentLength()); }

void CTagFileStream::truncate(long length)
{
    if (Usable() && ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        Fail(errno);
    }
}

off_t CTagFileStream::CurrentLength()
{
    struct stat status {};
    if (!Usable()) {
        return 0;
    }
    if (fstat(m_fd, &status) != 0) {
        Fail(errno);
        return 0;
    }
    return status.st_size;
}

// Reads up to cb bytes; fewer at the end of the file or on a failure.
size_t CTagFileStream::ReadAt(char *pData, size_t cb, off_t offset)
{
    size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t cbRead = pread(m_fd, pData + cbDone, cb - cbDone, offset + static_cast<off_t>(cbDone));
        if (cbRead < 0 && errno == EINTR) {
            continue;
        }
        if (cbRead < 0) {
            Fail(errno);
        }
        if (cbRead <= 0) {
            break;
        }
        cbDone += static_cast<size_t>(cbRead);
    }
    return cbDone;
}

bool CTagFileStream::WriteAt(const char *pData, size_t cb, off_t offset)
{
    size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t cbWritten = pwrite(m_fd, pData + cbDone, cb - cbDone, offset + static_cast<off_t>(cbDone));
        if (cbWritten < 0 && errno == EINTR) {
            continue;
        }
        if (cbWritten <= 0) {
            Fail(cbWritten < 0 ? errno : EIO);
            return false;
        }
        cbDone += static_cast<size_t>(cbWritten);
    }
    return true;
}

// Copies cb bytes from offset from to offset to in chunks, last chunk first
// when moving towards the end.
bool CTagFileStream::MoveBytes(off_t from, off_t to, off_t cb)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kMoveChunk), cb)));
    const bool bBackwards = to > from;
    for (off_t cbMoved = 0; cbMoved < cb && Usable();) {
        const off_t cbChunk = std::min<off_t>(static_cast<off_t>(kMoveChunk), cb - cbMoved);
        const off_t skip = bBackwards ? cb - cbMoved - cbChunk : cbMoved;
        const auto cbWant = static_cast<size_t>(cbChunk);
        if (ReadAt(buffer.data(), cbWant, from + skip) != cbWant) {
            Fail(EIO);
            break;
        }
        WriteAt(buffer.data(), cbWant, to + skip);
        cbMoved += cbChunk;
    }
    return Usable();
}
