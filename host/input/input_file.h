// An input opened for reading: a named file, or standard input. An input that
// cannot seek (a pipe or FIFO, a device, a socket) is either streamed, when it
// is a pipe holding a container libsndfile reads from the front (WAVE, RF64,
// AIFF, AU), or copied to an unlinked temporary file in $TMPDIR, up to a limit,
// so that every reader can seek in it as in a file; that copy disappears with
// the last descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "host/options/input_copy_limit.h"

struct CInputPolicy {
    // The most that is copied of an input that cannot seek; a larger one fails.
    uint64_t nMaxCopyBytes = kDefaultMaxCopyBytes;
    // A pipe may be read once, as it comes, without a copy (a second pass needs the copy).
    bool bMayStream = false;
};

class CInputFile {
public:
    CInputFile() = default;
    ~CInputFile();
    CInputFile(const CInputFile &) = delete;
    CInputFile &operator=(const CInputFile &) = delete;

    // "-" is standard input. Returns false and sets Error() (the cause, for the user) on failure.
    bool Open(const std::string &path, const CInputPolicy &policy = {});

    // A new descriptor for a reader, positioned at the start of the input; -1 when
    // none can be made (Error() says why). The caller closes it. A streamed input
    // gives one descriptor only, and no tags can be read from its file.
    int NewDescriptor();
    bool IsStreamed() const { return m_bStreamed; }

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
    // A source that cannot seek: streamed when the policy and its content allow, else copied.
    bool OpenUnseekable(int fdSource);
    // Copies what fdSource holds to an unlinked temporary file, which becomes the input.
    bool Spool(int fdSource);

    CInputPolicy m_policy;
    int m_fd = -1;
    long long m_llStart = 0; // where the audio starts in m_fd
    bool m_bStreamed = false;
    bool m_bStreamHandedOut = false;
    std::string m_error;
};
