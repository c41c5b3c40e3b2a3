/*
 * Pins the exact text of the progress line, the closing summary and the clock by feeding fixed
 * snapshots and totals to pure formatting calls. No conversion runs, and all times are plain
 * milliseconds.
 */
#include "host/report/progress_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, LineShowsFilesPercentSpeedTimeLeftAndFilesInFlight)
{
    struct Case {
        CProgressSnapshot snapshot;
        size_t nWidth;
        const char *expected;
    };
    // In the first case 2500 of 10000 ms were done in 500 ms: 25% at 5.0x. The remaining 7500 ms
    // need 1.5 s, shown rounded up as 0:02. A total of -1 is unknown, so the position replaces the
    // percentage.
    const Case cases[] = {
        {{1, 0, {"in.wav"}, 2500, 10000, 500}, 0, "in.wav  25%  5.0x  0:02 left"},
        {{1, 0, {"in.wav"}, 0, 10000, 0}, 0, "in.wav  0%"},
        {{1, 1, {}, 12000, 10000, 1000}, 0, "  100%  12.0x"},
        {{1, 0, {"standard input"}, 65000, -1, 1000}, 0, "standard input  1:05  65.0x"},
        {{3, 1, {"b.wav", "c.wav"}, 3600000, 7200000, 1000},
         0,
         "files 1/3  50%  3600.0x  0:01 left  now: b.wav, c.wav"},
        {{40, 12, {"a.wav", "b.wav", "c.wav", "d.wav"}, 1000, 4000, 1000},
         60,
         "files 12/40  25%  1.0x  0:03 left  now: a.wav, +3 more"},
        {{40, 12, {"a-very-long-name.wav", "b.wav"}, 1000, 4000, 1000},
         40,
         "files 12/40  25%  1.0x  0:03 left  now: +2 files"},
        {{5, 5, {}, 9000, 9000, 1000}, 0, "files 5/5  100%  9.0x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatProgressLine(c.snapshot, c.nWidth), c.expected);
    }
}

TEST(ProgressText, SummaryAndClock)
{
    EXPECT_EQ(FormatSummaryLine({1, 0, 0, 5000, 200}), "converted 1 file (5.0 s of audio) in 0.2 s, 25.0x real time");
    // With no elapsed time there is no speed to give.
    EXPECT_EQ(FormatSummaryLine({2, 3, 1, 10000, 0}),
              "converted 2 files (10.0 s of audio) in 0.0 s; 3 skipped, 1 failed");
    EXPECT_EQ(FormatSummaryLine({1, 1, 0, 5000, 0, 4}),
              "converted 1 file (5.0 s of audio) in 0.0 s; 4 copied; 1 skipped, 0 failed");
    EXPECT_EQ(FormatClock(3723000), "1:02:03");
    // The clock drops the odd milliseconds.
    EXPECT_EQ(FormatClock(59999), "0:59");
}

} // namespace
