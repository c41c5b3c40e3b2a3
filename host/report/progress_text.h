// The texts of the progress line and the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CProgressSnapshot {
    size_t nFiles = 1;                 // files in the run
    size_t nFilesDone = 0;             // converted, skipped or failed
    std::vector<std::string> inFlight; // the files being converted now
    int64_t nDoneMs = 0;               // audio written so far
    int64_t nTotalMs = -1;             // audio of the whole run (estimated for files not yet opened), -1 unknown
    int64_t nElapsedMs = 0;            // wall-clock time since the start
};

// One file: "in.wav  43%  12.5x  0:03 left".
// Several: "files 5/32  23%  708.9x  0:12 left  now: a.wav, b.wav, +2 more".
// Parts that cannot be known yet are left out.
std::string FormatProgressLine(const CProgressSnapshot &snapshot, size_t nMaxWidth = 0);

struct CSummary {
    size_t nConverted = 0;
    size_t nSkipped = 0;
    size_t nFailed = 0;
    int64_t nAudioMs = 0;
    int64_t nElapsedMs = 0;
    size_t nCopied = 0; // copied as they are instead of converted
};

// "converted 2 files (10.0 s of audio) in 0.4 s, 25.0x real time; 1 skipped, 1 failed",
// with "; 3 copied" before the skipped when files were copied.
std::string FormatSummaryLine(const CSummary &summary);

// "1:05" or "1:02:03"
std::string FormatClock(int64_t nMs);
