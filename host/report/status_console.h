// Everything quarnel writes to stderr, from any job thread: messages, the
// redrawn progress line and the summary. Messages first erase the progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/report/progress_text.h"

class CStatusConsole {
public:
    // bShowProgress: draw the progress line; bQuiet: print nothing but errors.
    CStatusConsole(size_t nFiles, bool bShowProgress, bool bQuiet);

    void PrintError(const std::string &message);

    // The name the progress line shows for a job.
    void SetLabel(size_t nJob, std::string label);
    // A job reports how far it is: audio written and the whole, -1 when unknown.
    void UpdateJob(size_t nJob, int64_t nDoneMs, int64_t nTotalMs);
    void FinishJob(size_t nJob, bool bSucceeded, int64_t nAudioMs);

    // Erases the progress line and prints the summary line (nothing when quiet).
    void PrintSummary();

private:
    struct CJobState {
        int64_t nDoneMs = 0;
        int64_t nTotalMs = -1;
        bool bStarted = false;
        bool bFinished = false;
        bool bFailed = false;
    };

    int64_t ElapsedMs() const;
    CProgressSnapshot Snapshot() const;
    void EraseLine();
    void WriteLine(const std::string &line);

    std::mutex m_lock;
    std::vector<CJobState> m_jobs;
    std::vector<std::string> m_labels;
    bool m_bShowProgress;
    bool m_bQuiet;
    size_t m_nLineLength = 0; // length of the progress line on screen, 0 when none
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};
