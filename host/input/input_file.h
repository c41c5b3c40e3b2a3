// An input opened for reading: a named file, or standard input. An input that
// cannot seek (a pipe or FIFO, a terminal, a socket) is first copied to an
// unlinked temporary file in $TMPDIR, so that every reader can seek in it as in
// a file; that copy disappears with the last descriptor.
#pragma once

#include <string>

class CInputFile {
public:
    CInputFile() = default;
    ~CInputFile();
    CInputFile(const CInputFile &) = delete;
    CInputFile &operator=(const CInputFile &) = delete;

    // "-" is standard input. Returns false and sets Error() (the cause, for the user) on failure.
    bool Open(const std::string &path);

    // A new descriptor for a reader, positioned at the start of the input; -1 when
    // none can be made (Error() says why). The caller closes it.
    int NewDescriptor();

    // A new read-only descriptor from which the tag reader reads the whole input as a
    // file from offset 0: the named file itself or the copy of a pipe or FIFO, never
    // the input reopened by its name. -1 when there is no such file (standard input
    // that starts inside a file): the tags then come from the audio reader alone.
    // The caller closes it.
    int NewTagDescriptor();

    const std::string &Error() const { return m_error; }

private:
    bool OpenNamed(const std::string &path);
    bool OpenStandardInput();
    // Copies what fdSource holds to an unlinked temporary file, which becomes the input.
    bool Spool(int fdSource);

    int m_fd = -1;
    long long m_llStart = 0; // where the audio starts in m_fd
    std::string m_error;
};
