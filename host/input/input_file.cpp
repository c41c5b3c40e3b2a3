/*
 * Turns a path or standard input into a descriptor that readers can use, and hands out further
 * descriptors from it. Open settles on one of three states: the file itself, a pipe streamed once,
 * or an unlinked copy of an input that cannot seek. m_fd, m_llStart and m_bStreamed record that
 * choice, and NewDescriptor acts on them, so Open must succeed first. The object keeps m_fd until
 * its destructor; each descriptor handed out belongs to the caller.
 */
#include "host/input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/io/file_io.h"

namespace {

constexpr size_t kSpoolChunk = 1 << 20;

std::string OpenFailureText(int nError)
{
    switch (nError) {
    case ENOENT: return "no such file";
    case ELOOP: return "a loop of symbolic links (too many levels of symbolic links); fix the link";
    case EACCES: return "permission denied";
    default: return std::strerror(nError);
    }
}

// An unlinked read-write file in folder: O_TMPFILE where the file system has it.
int CreateUnlinkedFile(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // Reached when O_TMPFILE fails for whatever reason. mkostemp writes the chosen name over the X
    // characters, so unlink below gets the real name; the open descriptor keeps the nameless file
    // alive.
    std::string name = folder + "/.quarnel-stdin-XXXXXX";
    const int fdNamed = mkostemp(name.data(), O_CLOEXEC);
    if (fdNamed >= 0) {
        unlink(name.c_str());
    }
    return fdNamed;
}

// The first bytes of a pipe, left in it for the reader (tee copies without
// consuming); fewer when fewer are there yet.
std::string PeekPipe(int fdPipe, size_t cbWanted)
{
    int fdsScratch[2] = {-1, -1};
    if (pipe2(fdsScratch, O_CLOEXEC) != 0) {
        return {};
    }
    std::string bytes(cbWanted, '\0');
    // With no flags, tee waits until the pipe holds something or has no writer left. The copy
    // lands in the scratch pipe, and reading exactly the copied count from there cannot block.
    ssize_t cbCopied = tee(fdPipe, fdsScratch[1], cbWanted, 0);
    while (cbCopied < 0 && errno == EINTR) {
        cbCopied = tee(fdPipe, fdsScratch[1], cbWanted, 0);
    }
    const ssize_t cbRead = cbCopied > 0 ? read(fdsScratch[0], bytes.data(), static_cast<size_t>(cbCopied)) : 0;
    close(fdsScratch[0]);
    close(fdsScratch[1]);
    bytes.resize(cbRead > 0 ? static_cast<size_t>(cbRead) : 0);
    return bytes;
}

// Containers libsndfile reads from the front to the end, never seeking back.
bool IsStreamableContainer(std::string_view header)
{
    // A short peek counts as not streamable, even for ".snd", whose test needs only four bytes.
    // The input is then copied, which works for any content.
    if (header.size() < 12) {
        return false;
    }
    const std::string_view riff = header.substr(0, 4);
    const std::string_view form = header.substr(8, 4);
    return ((riff == "RIFF" || riff == "RIFX" || riff == "RF64") && form == "WAVE") ||
           (riff == "FORM" && (form == "AIFF" || form == "AIFC")) || riff == ".snd";
}

// "4 GiB", "1 MiB", "1500 bytes"
std::string SizeText(uint64_t nBytes)
{
    constexpr std::array<const char *, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
    for (size_t i = kUnits.size(); i > 0; --i) {
        const uint64_t nUnit = uint64_t{1} << (10 * i);
        // Only exact multiples get a unit, so the text never rounds a limit. 4294967296 is below 1
        // TiB and divides by 1 GiB, giving "4 GiB"; 1536 divides by none and stays "1536 bytes".
        if (nBytes >= nUnit && nBytes % nUnit == 0) {
            return std::to_string(nBytes / nUnit) + " " + kUnits[i - 1];
        }
    }
    return std::to_string(nBytes) + " bytes";
}

} // namespace

CInputFile::~CInputFile()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CInputFile::Open(const std::string &path, const CInputPolicy &policy)
{
    m_policy = policy;
    return path == "-" ? OpenStandardInput() : OpenNamed(path);
}

bool CInputFile::OpenNamed(const std::string &path)
{
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = OpenFailureText(errno);
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        m_error = "is a folder, not an audio file";
        return false;
    }
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        return true;
    }
    // The source moves out of m_fd because OpenUnseekable stores its own descriptor there, either
    // a duplicate or the temporary copy. The original can then be closed whatever the outcome.
    const int fdSource = m_fd;
    m_fd = -1;
    const bool bOpened = OpenUnseekable(fdSource);
    close(fdSource);
    return bOpened;
}

bool CInputFile::OpenStandardInput()
{
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        m_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        // Standard input may already stand inside the file, for instance after a shell command has
        // read part of it. That offset becomes the start to which NewDescriptor seeks each reader.
        const off_t start = lseek(STDIN_FILENO, 0, SEEK_CUR);
        m_llStart = start > 0 ? start : 0;
        if (m_fd < 0) {
            m_error = std::strerror(errno);
        }
        return m_fd >= 0;
    }
    return OpenUnseekable(STDIN_FILENO);
}

bool CInputFile::OpenUnseekable(int fdSource)
{
    struct stat st {};
    const bool bPipe = fstat(fdSource, &st) == 0 && S_ISFIFO(st.st_mode);
    // The order of the tests matters: PeekPipe may wait for data and tee works only on pipes, so
    // it runs last. The peeked bytes stay in the pipe, so both the streaming reader and Spool
    // still see the input from its first byte.
    if (m_policy.bMayStream && bPipe && IsStreamableContainer(PeekPipe(fdSource, 12))) {
        m_fd = fcntl(fdSource, F_DUPFD_CLOEXEC, 0);
        m_bStreamed = m_fd >= 0;
        if (m_fd < 0) {
            m_error = std::strerror(errno);
        }
        return m_bStreamed;
    }
    return Spool(fdSource);
}

bool CInputFile::Spool(int fdSource)
{
    const std::string folder = TemporaryFolder();
    m_fd = CreateUnlinkedFile(folder);
    if (m_fd < 0) {
        m_error = "cannot make a temporary copy of it in '" + folder + "' (" + std::strerror(errno) +
                  "); set TMPDIR to a writable folder";
        return false;
    }
    std::vector<char> buffer(kSpoolChunk);
    for (uint64_t nCopied = 0;;) {
        const ssize_t n = read(fdSource, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_error = std::string("reading it failed: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            return true;
        }
        nCopied += static_cast<uint64_t>(n);
        // Checked before the write, so the copy never grows beyond the limit; an input of exactly
        // nMaxCopyBytes still passes. On failure the partial copy stays in m_fd and vanishes when
        // the destructor closes it.
        if (nCopied > m_policy.nMaxCopyBytes) {
            m_error = "it cannot seek, and is larger than the " + SizeText(m_policy.nMaxCopyBytes) +
                      " quarnel copies of such an input (--max-input-size); give it as a file, or raise the limit";
            return false;
        }
        if (!WriteAll(m_fd, buffer.data(), static_cast<size_t>(n))) {
            m_error = "cannot keep a temporary copy of it in '" + folder + "' (" + std::strerror(errno) +
                      "); set TMPDIR to a folder with room";
            return false;
        }
    }
}

int CInputFile::NewDescriptor()
{
    if (m_bStreamed) {
        // The duplicate shares its read position with m_fd, and bytes read from a pipe are gone,
        // so a second reader would start in the middle.
        if (m_bStreamHandedOut) {
            m_error = "it is a pipe read as it comes, which cannot be read a second time";
            return -1;
        }
        m_bStreamHandedOut = true;
        const int fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            m_error = std::strerror(errno);
        }
        return fd;
    }
    // A new open file description of the same file, so that each reader has its own
    // position; a plain duplicate (sharing the position) where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    }
    // The seek is needed in both cases: a fresh description starts at 0 rather than m_llStart, and
    // a duplicate of the spooled copy stands at its end after writing.
    if (fd < 0 || lseek(fd, static_cast<off_t>(m_llStart), SEEK_SET) < 0) {
        m_error = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

int CInputFile::NewTagDescriptor()
{
    // Tag readers seek from the start of the file: an input that starts later, or a pipe
    // read as it comes, has no such file.
    return m_llStart == 0 && !m_bStreamed ? NewDescriptor() : -1;
}
