#include "host/input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/io/file_io.h"

namespace {

constexpr size_t kSpoolChunk = 1 << 20;

std::string OpenFailureText(int nError)
{
    switch (nError) {
    case ENOENT:
        return "no such file";
    case ELOOP:
        return "a loop of symbolic links (too many levels of symbolic links); fix the link";
    case EACCES:
        return "permission denied";
    default:
        return std::strerror(nError);
    }
}

// An unlinked read-write file in folder: O_TMPFILE where the file system has it.
int CreateUnlinkedFile(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    std::string name = folder + "/.quarnel-stdin-XXXXXX";
    const int fdNamed = mkostemp(name.data(), O_CLOEXEC);
    if (fdNamed >= 0) {
        unlink(name.c_str());
    }
    return fdNamed;
}

} // namespace

CInputFile::~CInputFile()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CInputFile::Open(const std::string &path) { return path == "-" ? OpenStandardInput() : OpenNamed(path); }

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
    // A FIFO, a character device or a socket cannot seek: read it once into a copy.
    const int fdSource = m_fd;
    m_fd = -1;
    const bool bSpooled = Spool(fdSource);
    close(fdSource);
    return bSpooled;
}

bool CInputFile::OpenStandardInput()
{
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        m_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        const off_t start = lseek(STDIN_FILENO, 0, SEEK_CUR);
        m_llStart = start > 0 ? start : 0;
        if (m_fd < 0) {
            m_error = std::strerror(errno);
        }
        return m_fd >= 0;
    }
    return Spool(STDIN_FILENO);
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
    for (;;) {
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
        if (!WriteAll(m_fd, buffer.data(), static_cast<size_t>(n))) {
            m_error = "cannot keep a temporary copy of it in '" + folder + "' (" + std::strerror(errno) +
                      "); set TMPDIR to a folder with room";
            return false;
        }
    }
}

int CInputFile::NewDescriptor()
{
    // A new open file description of the same file, so that each reader has its own
    // position; a plain duplicate (sharing the position) where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    }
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
    // Tag readers seek from the start of the file: an input that starts later has no such file.
    return m_llStart == 0 ? NewDescriptor() : -1;
}
