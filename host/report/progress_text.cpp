/*
 * Turns progress snapshots and final totals into single lines of text, keeping no state between
 * calls. For one file the progress line is its name and amounts. For several it is the file count,
 * the amounts, and then as many names in flight as the remaining width allows. The progress and
 * summary lines share the speed helper, and both check for a positive elapsed time before calling
 * it.
 */
#include "host/report/progress_text.h"

#include <cstdio>

namespace {

// nElapsedMs must be above 0, as it is the divisor. 10000 ms of audio in 800 ms gives 12.5x.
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

// "43%  12.5x  0:03 left", or the audio time written when the whole is unknown.
std::string FormatAmounts(const CProgressSnapshot &snapshot)
{
    const bool bKnownTotal = snapshot.nTotalMs > 0;
    std::string text;
    if (bKnownTotal) {
        // The total may turn out too low, so the done part is capped to keep the percentage at 100
        // or less.
        const int64_t nDone = snapshot.nDoneMs < snapshot.nTotalMs ? snapshot.nDoneMs : snapshot.nTotalMs;
        // Integer division rounds down: 999 of 1000 ms shows 99%, and 100% appears only when all
        // is done.
        text = std::to_string(nDone * 100 / snapshot.nTotalMs) + "%";
    } else {
        text = FormatClock(snapshot.nDoneMs);
    }
    if (snapshot.nElapsedMs <= 0 || snapshot.nDoneMs <= 0) {
        return text;
    }
    text += "  " + FormatSpeed(snapshot.nDoneMs, snapshot.nElapsedMs);
    if (bKnownTotal && snapshot.nDoneMs < snapshot.nTotalMs) {
        // Assumes the average speed so far continues: with 20000 of 60000 ms done in 1000 ms,
        // 40000 * 1000 / 20000 leaves 2000 ms. The 999 added below rounds up to whole seconds, so
        // 2001 ms shows as 0:03.
        const double dLeftMs = static_cast<double>(snapshot.nTotalMs - snapshot.nDoneMs) *
                               static_cast<double>(snapshot.nElapsedMs) / static_cast<double>(snapshot.nDoneMs);
        text += "  " + FormatClock(static_cast<int64_t>(dLeftMs) + 999) + " left";
    }
    return text;
}

// "now: a.wav, b.wav, +2 more", as many names as fit in nRoom characters (all when 0).
std::string FormatInFlight(const std::vector<std::string> &names, size_t nRoom)
{
    std::string text = "now: ";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string more = ", +" + std::to_string(names.size() - i) + " more";
        const std::string next = (i == 0 ? "" : ", ") + names[i];
        // A name is taken only if the count that may have to follow it fits too. With a.wav, b.wav
        // and c.wav and room for 25, a.wav needs 5 + 5 + 9 = 19 and is taken; b.wav would need 10
        // + 7 + 9 = 26, so the result is "now: a.wav, +2 more".
        const std::string rest = i + 1 < names.size() ? ", +" + std::to_string(names.size() - i - 1) + " more" : "";
        if (nRoom != 0 && text.size() + next.size() + rest.size() > nRoom) {
            // When not even the first name fits, the bare count is returned, even if it is longer
            // than nRoom.
            return i == 0 ? text + "+" + std::to_string(names.size()) + " files" : text + more;
        }
        text += next;
    }
    return text;
}

} // namespace

std::string FormatClock(int64_t nMs)
{
    // Part seconds are cut off, so 1999 ms is 0:01. 3725 s becomes 1:02:05.
    const int64_t s = nMs / 1000;
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    }
    return text;
}

std::string FormatProgressLine(const CProgressSnapshot &snapshot, size_t nMaxWidth)
{
    // With a single file the width limit is not applied.
    if (snapshot.nFiles == 1) {
        const std::string name = snapshot.inFlight.empty() ? std::string() : snapshot.inFlight.front();
        return name + "  " + FormatAmounts(snapshot);
    }
    std::string line = "files " + std::to_string(snapshot.nFilesDone) + "/" + std::to_string(snapshot.nFiles) + "  " +
                       FormatAmounts(snapshot);
    if (snapshot.inFlight.empty()) {
        return line;
    }
    line += "  ";
    // FormatInFlight reads 0 as no limit, so a line that already fills the width passes 1 instead,
    // which leaves just the number of files.
    const size_t nRoom = nMaxWidth == 0 ? 0 : nMaxWidth > line.size() ? nMaxWidth - line.size() : 1;
    return line + FormatInFlight(snapshot.inFlight, nRoom);
}

std::string FormatSummaryLine(const CSummary &summary)
{
    std::string line = "converted " + std::to_string(summary.nConverted);
    line += summary.nConverted == 1 ? " file" : " files";
    line += " (" + FormatSeconds(summary.nAudioMs) + " of audio) in " + FormatSeconds(summary.nElapsedMs);
    if (summary.nElapsedMs > 0 && summary.nAudioMs > 0) {
        line += ", " + FormatSpeed(summary.nAudioMs, summary.nElapsedMs) + " real time";
    }
    if (summary.nCopied != 0) {
        line += "; " + std::to_string(summary.nCopied) + " copied";
    }
    // Both counts appear as soon as one is not zero, as in "0 skipped, 2 failed".
    if (summary.nSkipped != 0 || summary.nFailed != 0) {
        line += "; " + std::to_string(summary.nSkipped) + " skipped, " + std::to_string(summary.nFailed) + " failed";
    }
    return line;
}
