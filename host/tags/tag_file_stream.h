// CTagFileStream: the finished output file as TagLib sees it while it edits
// the tags, read and written in place through a file descriptor. Every read
// and write is checked (TagLib's own file stream drops write errors, so a full
// disk or a file-size limit would pass as success); the first failure stops
// all further I/O and is kept for the caller. Moving the audio to make room for
// larger tags goes through a bounded buffer, never a copy of the whole file.
#pragma once

#include <sys/types.h>

#include <taglib/tiostream.h>

#include <string>

class CTagFileStream : public TagLib::IOStream {
public:
    // Opens the file for reading and writing; see isOpen() and FailureErrno().
    explicit CTagFileStream(const std::string &path);
    ~CTagFileStream() override;

    // Closes the file; false when that or any earlier operation failed. The
    // data reaches the disk when the host asks for it (--fsync), not here.
    bool Finish();
    // The errno of the first failed operation; 0 while none failed.
    int FailureErrno() const { return m_nFailureErrno; }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    void clear() override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    bool Usable() const { return m_fd >= 0 && m_nFailureErrno == 0; }
    void Fail(int nErrno);
    off_t CurrentLength();
    size_t ReadAt(char *pData, size_t cb, off_t offset);
    bool WriteAt(const char *pData, size_t cb, off_t offset);
    bool MoveBytes(off_t from, off_t to, off_t cb);

    std::string m_path;
    int m_fd = -1;
    off_t m_position = 0;
    int m_nFailureErrno = 0;
};
