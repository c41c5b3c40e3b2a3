// Everything quarnel writes to stderr, from any job thread: messages, the
// redrawn progress line and the summary. Messages first erase the progress line.
// File names are bytes: what is not UTF-8 in them, and control characters, are
// shown escaped (\xHH).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/report/progress_text.h"

// Copied: the file was copied as it is instead of converted (sync).
enum class EJobEnd { Converted, Copied, Skipped, Failed };

class CStatusConsole {
public:
    // bShowProgress: draw the progress line; bQuiet: print nothing but errors.
    CStatusConsole(size_t nFiles, bool bShowProgress, bool bQuiet);

    void PrintError(const std::string &message);
    // "quarnel: warning: ..."; nothing when quiet.
    void PrintWarning(const std::string &message);
    // The warning the first time a key is given in the run; nothing after that.
    void PrintWarningOnce(const std::string &key, const std::string &message);
    // A line for the user (a dry run's plan, --verbose settings); nothing when quiet.
    void PrintInfo(const std::string &message);

    // A job begins converting the file named so.
    void StartJob(size_t nJob, const std::string &name);
    // A job reports how far it is: audio written and the whole, -1 when unknown.
    void UpdateJob(size_t nJob, int64_t nDoneMs, int64_t nTotalMs);
    // A job ends; a failure's message is printed at once and again in the summary.
    void FinishJob(size_t nJob, EJobEnd end, int64_t nAudioMs, const std::string &message);

    // Erases the progress line and prints the summary (nothing when quiet but the failures).
    void PrintSummary();

private:
    struct CJobState {
        std::string name;
        int64_t nDoneMs = 0;
        int64_t nTotalMs = -1;
        bool bRunning = false;
        bool bFinished = false;
        EJobEnd end = EJobEnd::Converted;
    };

    int64_t ElapsedMs() const;
    CProgressSnapshot Snapshot() const;
    void Draw();
    void EraseLine();
    void WriteLine(const std::string &line);

    std::mutex m_lock;
    std::set<std::string> m_warnedKeys; // of PrintWarningOnce
    std::vector<CJobState> m_jobs;
    std::vector<std::string> m_skipped;
    std::vector<std::string> m_failures;
    bool m_bShowProgress;
    bool m_bQuiet;
    size_t m_nLineLength = 0; // length of the progress line on screen, 0 when none
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};
