// The texts of the progress line and the summary line.
#pragma once

#include <cstdint>
#include <string>

struct CProgressSnapshot {
    std::string label;       // the file, or "[done/total]" with several
    int64_t nDoneMs = 0;     // audio written so far
    int64_t nTotalMs = -1;   // audio to write, -1 when the input does not say
    int64_t nElapsedMs = 0;  // wall-clock time since the start
};

// "in.wav  43%  12.5x  0:03 left"; parts that cannot be known yet are left out.
std::string FormatProgressLine(const CProgressSnapshot &snapshot);

struct CSummary {
    size_t nFiles = 0;
    size_t nFailed = 0;
    int64_t nAudioMs = 0;
    int64_t nElapsedMs = 0;
};

// "converted 2 files (10.0 s of audio) in 0.4 s, 25.0x real time; 1 failed"
std::string FormatSummaryLine(const CSummary &summary);

// "1:05" or "1:02:03"
std::string FormatClock(int64_t nMs);
