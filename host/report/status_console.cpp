#include "host/report/status_console.h"

#include <cstdio>

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

CStatusConsole::CStatusConsole(size_t nFiles, bool bShowProgress, bool bQuiet)
    : m_jobs(nFiles), m_labels(nFiles), m_bShowProgress(bShowProgress && !bQuiet), m_bQuiet(bQuiet),
      m_start(std::chrono::steady_clock::now()), m_lastDraw(m_start - kRedrawInterval)
{
}

void CStatusConsole::PrintError(const std::string &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    EraseLine();
    WriteLine("quarnel: " + message);
}

void CStatusConsole::SetLabel(size_t nJob, std::string label)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_labels[nJob] = std::move(label);
}

void CStatusConsole::UpdateJob(size_t nJob, int64_t nDoneMs, int64_t nTotalMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CJobState &job = m_jobs[nJob];
    job.bStarted = true;
    job.nDoneMs = nDoneMs;
    job.nTotalMs = nTotalMs;
    const auto now = std::chrono::steady_clock::now();
    if (!m_bShowProgress || now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    std::string line = FormatProgressLine(Snapshot());
    const size_t nLength = line.size();
    if (line.size() < m_nLineLength) {
        line.append(m_nLineLength - line.size(), ' ');
    }
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    m_nLineLength = nLength;
}

void CStatusConsole::FinishJob(size_t nJob, bool bSucceeded, int64_t nAudioMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CJobState &job = m_jobs[nJob];
    job.bStarted = true;
    job.bFinished = true;
    job.bFailed = !bSucceeded;
    job.nDoneMs = nAudioMs;
    job.nTotalMs = nAudioMs;
}

void CStatusConsole::PrintSummary()
{
    std::lock_guard<std::mutex> guard(m_lock);
    EraseLine();
    if (m_bQuiet) {
        return;
    }
    CSummary summary;
    summary.nFiles = m_jobs.size();
    for (const CJobState &job : m_jobs) {
        summary.nFailed += job.bFailed || !job.bFinished ? 1 : 0;
        summary.nAudioMs += job.bFailed ? 0 : job.nDoneMs;
    }
    summary.nElapsedMs = ElapsedMs();
    WriteLine(FormatSummaryLine(summary));
}

int64_t CStatusConsole::ElapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

CProgressSnapshot CStatusConsole::Snapshot() const
{
    CProgressSnapshot snapshot;
    snapshot.nElapsedMs = ElapsedMs();
    size_t nFinished = 0;
    bool bTotalKnown = true;
    snapshot.nTotalMs = 0;
    for (const CJobState &job : m_jobs) {
        nFinished += job.bFinished ? 1 : 0;
        snapshot.nDoneMs += job.nDoneMs;
        bTotalKnown = bTotalKnown && job.bStarted && job.nTotalMs >= 0;
        snapshot.nTotalMs += job.nTotalMs;
    }
    if (!bTotalKnown) {
        snapshot.nTotalMs = -1;
    }
    snapshot.label = m_jobs.size() == 1
                         ? m_labels[0]
                         : "[" + std::to_string(nFinished) + "/" + std::to_string(m_jobs.size()) + "]";
    return snapshot;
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
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
