/*
 * Lets several job threads report on one terminal. Public calls go through one mutex and update
 * the job records or the screen; Snapshot, Draw, EraseLine and WriteLine expect it to be held
 * already. Job records flow through Snapshot into a line that Draw rewrites in place, and a
 * message wipes that line before it is written. Draw and EraseLine share the length of the line on
 * screen.
 */
#include "host/report/status_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "host/io/utf8_text.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr size_t kDefaultWidth = 100;

// Leaves the last column free so that a full line does not wrap: 80 columns give 79. If stderr is
// no terminal, or reports a width of 0 or 1, the default applies.
size_t TerminalWidth()
{
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1u : kDefaultWidth;
}

} // namespace

// The last draw is dated one interval back so that the first update is drawn at once.
CStatusConsole::CStatusConsole(size_t nFiles, bool bShowProgress, bool bQuiet)
    : m_jobs(nFiles), m_bShowProgress(bShowProgress && !bQuiet), m_bQuiet(bQuiet),
      m_start(std::chrono::steady_clock::now()), m_lastDraw(m_start - kRedrawInterval)
{}

void CStatusConsole::PrintError(const std::string &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    EraseLine();
    WriteLine("quarnel: " + message);
}

void CStatusConsole::PrintWarning(const std::string &message) { PrintInfo("quarnel: warning: " + message); }

void CStatusConsole::PrintWarningOnce(const std::string &key, const std::string &message)
{
    {
        // The lock ends with this block because PrintWarning takes it again through PrintInfo, and
        // a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_warnedKeys.insert(key).second) {
            return;
        }
    }
    PrintWarning(message);
}

void CStatusConsole::PrintInfo(const std::string &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bQuiet) {
        EraseLine();
        WriteLine(message);
    }
}

void CStatusConsole::StartJob(size_t nJob, const std::string &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Escaped here because Draw prints its line without passing it through WriteLine.
    m_jobs[nJob].name = EscapedText(name);
    m_jobs[nJob].bRunning = true;
}

void CStatusConsole::UpdateJob(size_t nJob, int64_t nDoneMs, int64_t nTotalMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CJobState &job = m_jobs[nJob];
    job.nDoneMs = nDoneMs;
    job.nTotalMs = nTotalMs;
    Draw();
}

void CStatusConsole::FinishJob(size_t nJob, EJobEnd end, int64_t nAudioMs, const std::string &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CJobState &job = m_jobs[nJob];
    job.bRunning = false;
    job.bFinished = true;
    job.end = end;
    // Only converted audio counts as progress; its final length replaces the total reported
    // earlier.
    job.nDoneMs = end == EJobEnd::Converted ? nAudioMs : 0;
    job.nTotalMs = job.nDoneMs;
    if (end == EJobEnd::Skipped) {
        m_skipped.push_back(message);
    } else if (end == EJobEnd::Failed) {
        m_failures.push_back(message);
        EraseLine();
        WriteLine("quarnel: " + message);
    }
    Draw();
}

void CStatusConsole::PrintSummary()
{
    std::lock_guard<std::mutex> guard(m_lock);
    EraseLine();
    if (m_bQuiet) {
        return;
    }
    CSummary summary;
    for (const CJobState &job : m_jobs) {
        summary.nConverted += job.bFinished && job.end == EJobEnd::Converted ? 1 : 0;
        summary.nCopied += job.bFinished && job.end == EJobEnd::Copied ? 1 : 0;
        summary.nAudioMs += job.bFinished && job.end == EJobEnd::Converted ? job.nDoneMs : 0;
    }
    summary.nSkipped = m_skipped.size();
    // What is left over counts as failed, unfinished jobs included: of 5 jobs with 2 converted, 1
    // copied and 1 skipped, 1 failed.
    summary.nFailed = m_jobs.size() - summary.nConverted - summary.nCopied - summary.nSkipped;
    summary.nElapsedMs = ElapsedMs();
    if (m_jobs.size() > 1) {
        for (const std::string &skipped : m_skipped) {
            WriteLine("skipped: " + skipped);
        }
        for (const std::string &failure : m_failures) {
            WriteLine("failed: " + failure);
        }
    }
    WriteLine(FormatSummaryLine(summary));
}

int64_t CStatusConsole::ElapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

// The whole run's audio: the files whose length is known, and for the others
// the average of those, so that the percentage moves evenly through a batch.
CProgressSnapshot CStatusConsole::Snapshot() const
{
    CProgressSnapshot snapshot;
    snapshot.nFiles = m_jobs.size();
    snapshot.nElapsedMs = ElapsedMs();
    int64_t nKnownMs = 0;
    size_t nKnown = 0;
    size_t nCounted = 0; // files whose audio counts: all but the skipped and failed ones
    for (const CJobState &job : m_jobs) {
        snapshot.nFilesDone += job.bFinished ? 1 : 0;
        if (job.bRunning) {
            snapshot.inFlight.push_back(job.name);
        }
        if (job.bFinished && job.end != EJobEnd::Converted) {
            continue;
        }
        ++nCounted;
        snapshot.nDoneMs += job.nDoneMs;
        if (job.nTotalMs >= 0 && (job.bRunning || job.bFinished)) {
            nKnownMs += job.nTotalMs;
            ++nKnown;
        }
    }
    // Two files known at 60000 and 120000 ms and two unknown give 180000 + 2 * 180000 / 2 =
    // 360000. With no length known there is nothing to average.
    snapshot.nTotalMs =
        nKnown == 0 ? -1 : nKnownMs + static_cast<int64_t>(nCounted - nKnown) * nKnownMs / static_cast<int64_t>(nKnown);
    return snapshot;
}

void CStatusConsole::Draw()
{
    const auto now = std::chrono::steady_clock::now();
    // An update within 100 ms of the last draw is dropped, not postponed.
    if (!m_bShowProgress || now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    const size_t nWidth = TerminalWidth();
    std::string line = FormatProgressLine(Snapshot(), nWidth);
    const size_t nLength = line.size();
    // Spaces cover the tail of a longer predecessor: after 60 characters, a line of 52 gets 8. The
    // stored length leaves them out.
    if (line.size() < m_nLineLength) {
        line.append(m_nLineLength - line.size(), ' ');
    }
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    m_nLineLength = nLength;
}

void CStatusConsole::EraseLine()
{
    if (m_nLineLength != 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_nLineLength), "");
        m_nLineLength = 0;
    }
}

void CStatusConsole::WriteLine(const std::string &line)
{
    std::fprintf(stderr, "%s\n", EscapedText(line).c_str());
    std::fflush(stderr);
}
