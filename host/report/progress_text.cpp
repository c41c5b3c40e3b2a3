#include "host/report/progress_text.h"

#include <cstdio>

namespace {

std::string FormatSpeed(int64_t nAudioMs, int64_t nElapsedMs)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", static_cast<double>(nAudioMs) / static_cast<double>(nElapsedMs));
    return text;
}

std::string FormatSeconds(int64_t nMs)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(nMs) / 1000.0);
    return text;
}

} // namespace

std::string FormatClock(int64_t nMs)
{
    const int64_t s = nMs / 1000;
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    }
    return text;
}

std::string FormatProgressLine(const CProgressSnapshot &snapshot)
{
    std::string line = snapshot.label;
    const bool bKnownTotal = snapshot.nTotalMs > 0;
    if (bKnownTotal) {
        const int64_t nDone = snapshot.nDoneMs < snapshot.nTotalMs ? snapshot.nDoneMs : snapshot.nTotalMs;
        line += "  " + std::to_string(nDone * 100 / snapshot.nTotalMs) + "%";
    } else {
        line += "  " + FormatClock(snapshot.nDoneMs);
    }
    if (snapshot.nElapsedMs <= 0 || snapshot.nDoneMs <= 0) {
        return line;
    }
    line += "  " + FormatSpeed(snapshot.nDoneMs, snapshot.nElapsedMs);
    if (bKnownTotal && snapshot.nDoneMs < snapshot.nTotalMs) {
        const double dLeftMs = static_cast<double>(snapshot.nTotalMs - snapshot.nDoneMs) *
                               static_cast<double>(snapshot.nElapsedMs) / static_cast<double>(snapshot.nDoneMs);
        line += "  " + FormatClock(static_cast<int64_t>(dLeftMs) + 999) + " left";
    }
    return line;
}

std::string FormatSummaryLine(const CSummary &summary)
{
    const size_t nConverted = summary.nFiles - summary.nFailed;
    std::string line = "converted " + std::to_string(nConverted);
    if (summary.nFailed != 0) {
        line += " of " + std::to_string(summary.nFiles);
    }
    line += summary.nFiles == 1 ? " file" : " files";
    line += " (" + FormatSeconds(summary.nAudioMs) + " of audio) in " + FormatSeconds(summary.nElapsedMs);
    if (summary.nElapsedMs > 0 && summary.nAudioMs > 0) {
        line += ", " + FormatSpeed(summary.nAudioMs, summary.nElapsedMs) + " real time";
    }
    if (summary.nFailed != 0) {
        line += "; " + std::to_string(summary.nFailed) + " failed";
    }
    return line;
}
