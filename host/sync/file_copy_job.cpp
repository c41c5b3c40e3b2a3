/*
 * Copies one file unchanged to its output path and reports the outcome to the console. Run handles
 * a dry run itself and otherwise lets Copy do the work. Copy fills a pending output, flushes it,
 * writes tags if there are any, and commits only after a last look at the stop signal. Each
 * failure returns before the commit with its text in the result, which Run passes on.
 */
#include "host/sync/file_copy_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/convert/pending_output.h"
#include "host/convert/stop_request.h"
#include "host/io/file_io.h"
#include "host/tags/tag_file_writer.h"

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// Continues from the current positions of both descriptors. A short read is no end: just the bytes
// received are written, and only a read of 0 finishes the copy.
bool CopyByReading(int inFd, int outFd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t cbRead = read(inFd, buffer, sizeof buffer);
        if (cbRead == 0) {
            return true;
        }
        if (cbRead < 0 && errno == EINTR) {
            continue;
        }
        if (cbRead < 0 || !WriteAll(outFd, buffer, static_cast<size_t>(cbRead))) {
            return false;
        }
    }
}

// The kernel copies (and shares blocks where the file system can); by reading
// where it cannot copy between these two files.
bool CopyContent(int inFd, int outFd)
{
    for (bool bFirst = true;; bFirst = false) {
        // Null offsets make the kernel use and advance the descriptors' own positions, so each
        // round goes on where the last one stopped.
        const ssize_t cbCopied = copy_file_range(inFd, nullptr, outFd, nullptr, kChunk, 0);
        if (cbCopied == 0) {
            return true;
        }
        if (cbCopied < 0 && errno == EINTR) {
            continue;
        }
        if (cbCopied < 0) {
            const bool bUnsupported = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
            // Reading takes over only if the very first call is refused as unsupported; a later
            // error fails the copy.
            return bFirst && bUnsupported && CopyByReading(inFd, outFd);
        }
    }
}

} // namespace

CFileCopyJob::CFileCopyJob(std::string input, std::string output, std::string reason, CStatusConsole &console,
                           size_t nJob)
    : m_input(std::move(input)), m_output(std::move(output)), m_reason(std::move(reason)), m_console(console),
      m_nJob(nJob)
{}

// Returns false so that callers can store the message and leave in one statement.
bool CFileCopyJob::Fail(CConversionResult &result, const std::string &file, const std::string &message) const
{
    result.error = file + ": " + message;
    return false;
}

CConversionResult CFileCopyJob::Run(DWORD dwFormatValue, bool bDryRun)
{
    CConversionResult result;
    result.input = m_input;
    result.output = m_output;
    result.dwFormatValue = dwFormatValue;
    result.action = "copied";
    if (bDryRun) {
        m_console.PrintInfo(m_input + " -> " + m_output + "  copied as it is (" + m_reason + ")");
        result.bDryRun = true;
        result.bSucceeded = true;
        // Finishes the job without starting it, so the planned copy still counts as copied in the
        // summary.
        m_console.FinishJob(m_nJob, EJobEnd::Copied, 0, {});
        return result;
    }
    m_console.StartJob(m_nJob, m_input);
    result.bSucceeded = Copy(result);
    // A signal that arrives after a successful commit does not turn the result into a stopped one.
    result.bStopped = StopSignal() != 0 && !result.bSucceeded;
    m_console.FinishJob(m_nJob, result.bSucceeded ? EJobEnd::Copied : EJobEnd::Failed, 0, result.error);
    return result;
}

bool CFileCopyJob::Copy(CConversionResult &result)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_output).parent_path(), ignored);
    const int inFd = open(m_input.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0) {
        return Fail(result, m_input, std::string("cannot open it: ") + std::strerror(errno));
    }
    CPendingOutput pending(m_output);
    if (!pending.Create()) {
        close(inFd);
        return Fail(result, m_output, pending.Error());
    }
    // Without O_CREAT this needs the file to exist already, so Create has to come first.
    const int outFd = open(pending.ConverterPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // The flush is part of the success: a write error that shows up only when the data reaches the
    // disk still fails the copy.
    const bool bCopied = outFd >= 0 && CopyContent(inFd, outFd) && fsync(outFd) == 0;
    // Saved before the close calls, which may overwrite errno.
    const int nError = errno;
    close(inFd);
    if (outFd >= 0) {
        close(outFd);
    }
    if (!bCopied) {
        return Fail(result, m_output,
                    std::string("copying failed: ") + std::strerror(nError) + "; nothing was written");
    }
    std::string error;
    std::vector<std::string> leftOut;
    // Runs after the descriptors are closed and works on the pending file by its path, so a
    // tagging failure leaves the output uncommitted.
    if (m_tags && WriteFileTags(pending.ConverterPath(), *m_tags, m_tagOptions, error, leftOut) == ETagWrite::Failed) {
        return Fail(result, m_output, "cannot write the tags into the copy: " + error + "; nothing was written");
    }
    // The copy loops do not look at the signal, so a stop during copying takes effect here, before
    // the commit.
    if (StopSignal() != 0) {
        return Fail(result, m_output,
                    std::string("stopped by ") + StopSignalName(StopSignal()) + "; the partial copy was removed");
    }
    return pending.Commit(true) || Fail(result, m_output, pending.Error());
}
