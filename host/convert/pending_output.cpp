/*
 * Gives a conversion a temporary file to write into and lets the real output change only once that
 * file is finished. Create follows OUTPUT to its real target and makes the temporary file beside
 * it, or in the temporary folder for a stream; Commit then renames it or copies it out, and
 * Discard removes it. These steps share m_dirFd, the folder through which the file is reached by
 * name, and m_tempName, which is empty when there is nothing to remove. Create has to succeed
 * before Reserve or Commit is called.
 */
#include "host/convert/pending_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/io/file_io.h"
#include "host/io/utf8_text.h"
#include "host/convert/stop_request.h"
#include "host/convert/temporary_files.h"
#include "host/convert/temporary_name.h"

namespace {

namespace fs = std::filesystem;

// Compared with the path's length in bytes, which is never less than its length in UTF-16 units,
// so a path that passes also fits the converter's limit.
constexpr size_t kConverterPathLimit = 260;
constexpr int kMaxLinks = 40;

std::string FolderOf(const fs::path &path)
{
    // A bare name such as "out.wav" has no parent path; "." lets it be opened as a folder like the
    // others.
    const fs::path folder = path.parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

CPendingOutput::~CPendingOutput()
{
    // Removing the file goes through m_dirFd, so the descriptor may be closed only afterwards.
    Discard();
    if (m_dirFd >= 0) {
        close(m_dirFd);
    }
}

bool CPendingOutput::Failed(const std::string &what)
{
    // Reads errno, so it has to be called before anything else can overwrite the failed call's
    // value. Returning false lets callers fail and report in one statement.
    m_error = what + ": " + std::strerror(errno);
    return false;
}

bool CPendingOutput::Create()
{
    if (!ResolveTarget()) {
        return false;
    }
    return CreateTemporary(m_bStream ? TemporaryFolder() : FolderOf(m_target));
}

bool CPendingOutput::ResolveTarget()
{
    m_target = m_output;
    if (m_output == "-") {
        m_bStream = true;
        return true;
    }
    for (int nLinks = 0; nLinks <= kMaxLinks; ++nLinks) {
        struct stat st {};
        if (lstat(m_target.c_str(), &st) != 0) {
            // A missing entry is a valid target, whether OUTPUT itself or the end of a dangling
            // link: Commit creates it there.
            return errno == ENOENT ? true : Failed("cannot examine '" + m_target + "'");
        }
        if (!S_ISLNK(st.st_mode)) {
            m_bStream = !S_ISREG(st.st_mode);
            return true;
        }
        std::error_code error;
        const fs::path link = fs::read_symlink(m_target, error);
        if (error) {
            m_error = "cannot read the link '" + m_target + "': " + error.message();
            return false;
        }
        // A relative link counts from the folder that holds it: "/a/out.wav" linking to
        // "../b/x.wav" becomes "/a/../b/x.wav". An absolute link replaces the whole path, as
        // operator/ does.
        m_target = (fs::path(m_target).parent_path() / link).string();
    }
    m_error = "too many levels of symbolic links";
    return false;
}

bool CPendingOutput::CreateTemporary(const std::string &folder)
{
    // O_PATH is enough for the openat, fstatat, renameat2 and unlinkat calls made through it, and
    // needs no read permission on the folder.
    m_dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        return Failed("cannot open the folder '" + folder + "'");
    }
    RemoveStaleTemporaries(m_dirFd);
    const std::string outputName = m_bStream ? std::string("stream.out") : fs::path(m_target).filename().string();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(outputName, getpid(), static_cast<uint32_t>(random()));
        // O_EXCL makes a name already taken fail with EEXIST instead of opening somebody else's
        // file; the loop then draws another random number, up to 100 times.
        const int fd = openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            m_tempName = name;
            CTemporaryFiles::Instance().Add(m_dirFd, m_tempName);
            // The converter takes a UTF-16 path of at most 260 characters: the
            // folder's descriptor stands in for a longer folder or one whose name is not UTF-8.
            const std::string plain = folder + "/" + name;
            // The /proc path works only while m_dirFd is open, which is why the descriptor is kept
            // until the destructor.
            m_converterPath = plain.size() <= kConverterPathLimit && IsValidUtf8(plain)
                                  ? plain
                                  : "/proc/self/fd/" + std::to_string(m_dirFd) + "/" + name;
            return true;
        }
        if (errno != EEXIST) {
            return Failed("cannot create a file in '" + folder + "'");
        }
    }
    m_error = "cannot create a file in '" + folder + "': no free temporary name";
    return false;
}

uint64_t CPendingOutput::TemporaryBytes() const
{
    struct stat st {};
    return !m_tempName.empty() && fstatat(m_dirFd, m_tempName.c_str(), &st, 0) == 0 ? static_cast<uint64_t>(st.st_size)
                                                                                    : 0;
}

void CPendingOutput::Reserve(uint64_t cbExpected)
{
    if (m_tempName.empty() || cbExpected == 0) {
        return;
    }
    const int fd = openat(m_dirFd, m_tempName.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // A reservation cut short by a full disk may still leave blocks past the
    // end: they are given back at Commit all the same.
    m_bReserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(cbExpected)) == 0 || errno == ENOSPC;
    close(fd);
}

bool CPendingOutput::SettleTemporary(bool bDurable)
{
    // Without a reservation or a wish for durability there is nothing to cut or flush, so the file
    // is not even opened.
    if (!m_bReserved && !bDurable) {
        return true;
    }
    const int fd = openat(m_dirFd, m_tempName.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failed("cannot open the finished file");
    }
    struct stat st {};
    // Cutting the file at its own size frees the blocks reserved past it.
    bool bDone = !m_bReserved || (fstat(fd, &st) == 0 && ftruncate(fd, st.st_size) == 0);
    if (!bDone) {
        Failed("cannot give back the space reserved for the file");
    } else if (bDurable && fdatasync(fd) != 0) {
        bDone = Failed("cannot flush the finished file to the disk");
    }
    close(fd);
    return bDone;
}

bool CPendingOutput::SyncFolder()
{
    // fsync refuses an O_PATH descriptor such as m_dirFd, so the same folder is opened once more
    // for reading.
    const int fd = openat(m_dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool bSynced = fd >= 0 && fsync(fd) == 0;
    if (!bSynced) {
        Failed("cannot flush the output folder to the disk");
    }
    if (fd >= 0) {
        close(fd);
    }
    return bSynced;
}

bool CPendingOutput::Commit(bool bReplace, bool bDurable)
{
    // A stream's temporary file is only read back and then removed, so flushing it to the disk
    // would gain nothing.
    if (!SettleTemporary(bDurable && !m_bStream)) {
        return false;
    }
    if (m_bStream) {
        const bool bCopied = CopyIntoStream();
        Discard();
        return bCopied;
    }
    const std::string targetName = fs::path(m_target).filename().string();
    // With RENAME_NOREPLACE the kernel itself refuses an existing target, so a file that appeared
    // during the conversion is not overwritten either.
    const unsigned flags = bReplace ? 0u : RENAME_NOREPLACE;
    const bool bMoved = CTemporaryFiles::Instance().Settle(m_dirFd, m_tempName, [&] {
        return renameat2(m_dirFd, m_tempName.c_str(), m_dirFd, targetName.c_str(), flags) == 0;
    });
    if (!bMoved) {
        // The temporary file still exists after a failed rename, so it is registered again; errno
        // is kept across that call for the message.
        const int nError = errno;
        CTemporaryFiles::Instance().Add(m_dirFd, m_tempName);
        errno = nError;
        return Failed("cannot move the finished file into place");
    }
    // From here Discard has nothing to remove. A failing SyncFolder still makes Commit return
    // false, although the new file is already in place.
    m_tempName.clear();
    return !bDurable || SyncFolder();
}

bool CPendingOutput::CopyIntoStream()
{
    const int inFd = openat(m_dirFd, m_tempName.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0) {
        return Failed("cannot read the finished file back");
    }
    const bool bStdout = m_output == "-";
    const int outFd = bStdout ? STDOUT_FILENO : open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    bool bCopied = outFd >= 0;
    if (!bCopied) {
        Failed("cannot open '" + m_target + "' for writing");
    }
    char buffer[65536];
    for (ssize_t n = 0; bCopied && (n = read(inFd, buffer, sizeof buffer)) != 0;) {
        bCopied = n > 0 && WriteAll(outFd, buffer, static_cast<size_t>(n));
        // The stream's reader has gone away. SIGPIPE is blocked, so the write reports EPIPE
        // instead, and this turns it into a stop of the whole run.
        if (!bCopied && errno == EPIPE) {
            RequestStop(SIGPIPE);
        }
        if (!bCopied) {
            Failed(bStdout ? std::string("cannot write to standard output") : "cannot write to '" + m_target + "'");
        }
    }
    if (outFd >= 0 && !bStdout) {
        close(outFd);
    }
    close(inFd);
    return bCopied;
}

void CPendingOutput::Discard()
{
    if (!m_tempName.empty()) {
        CTemporaryFiles::Instance().Settle(m_dirFd, m_tempName,
                                           [&] { return unlinkat(m_dirFd, m_tempName.c_str(), 0); });
        m_tempName.clear();
    }
}
