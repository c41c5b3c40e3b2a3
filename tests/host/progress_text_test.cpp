#include "host/report/progress_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, LineShowsPercentSpeedAndTimeLeft)
{
    struct Case {
        CProgressSnapshot snapshot;
        const char *expected;
    };
    const Case cases[] = {
        {{"in.wav", 2500, 10000, 500}, "in.wav  25%  5.0x  0:02 left"},
        {{"in.wav", 0, 10000, 0}, "in.wav  0%"},
        {{"in.wav", 12000, 10000, 1000}, "in.wav  100%  12.0x"},
        {{"-", 65000, -1, 1000}, "-  1:05  65.0x"},
        {{"[1/3]", 3600000, 7200000, 1000}, "[1/3]  50%  3600.0x  0:01 left"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatProgressLine(c.snapshot), c.expected);
    }
}

TEST(ProgressText, SummaryAndClock)
{
    EXPECT_EQ(FormatSummaryLine({1, 0, 5000, 200}), "converted 1 file (5.0 s of audio) in 0.2 s, 25.0x real time");
    EXPECT_EQ(FormatSummaryLine({3, 1, 10000, 0}), "converted 2 of 3 files (10.0 s of audio) in 0.0 s; 1 failed");
    EXPECT_EQ(FormatClock(3723000), "1:02:03");
    EXPECT_EQ(FormatClock(59999), "0:59");
}

} // namespace
