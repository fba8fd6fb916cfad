// The log-line limit by reason: lines per window, the count of lines left
// out reported with the next line let through, reasons kept apart, and the
// least recently used reason replaced when the table is full.
#include <gtest/gtest.h>

#include "foundation/linelimit.h"

namespace {

TEST(LineLimitTest, ReasonsGetTheirLinesPerWindowAndTheNextReportsWhatWasLeftOut) {
    LineLimit limit;
    LineLimit_Clear(&limit);
    static const char a[] = "a", b[] = "b";
    int32_t leftOut = -1;
    for (int32_t i = 0; i < LINELIMIT_LINES; ++i) {
        EXPECT_EQ(LineLimit_Allow(&limit, a, 100, &leftOut), 1) << i;
        EXPECT_EQ(leftOut, 0);
    }
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(LineLimit_Allow(&limit, a, 200 + i, &leftOut), 0);
    // Another reason is not concerned.
    EXPECT_EQ(LineLimit_Allow(&limit, b, 300, &leftOut), 1);
    EXPECT_EQ(leftOut, 0);
    // Still inside the window, then past it: the first line tells of the seven.
    EXPECT_EQ(LineLimit_Allow(&limit, a, 100 + LINELIMIT_WINDOW_MS - 1, &leftOut), 0);
    EXPECT_EQ(LineLimit_Allow(&limit, a, 100 + LINELIMIT_WINDOW_MS, &leftOut), 1);
    EXPECT_EQ(leftOut, 8);
    EXPECT_EQ(LineLimit_Allow(&limit, a, 100 + LINELIMIT_WINDOW_MS, &leftOut), 1);
    EXPECT_EQ(leftOut, 0);
}

// A line that can come every tick: one a minute, the count of the rest with
// the next, the reason's own budget kept apart from another reason's.
TEST(LineLimitTest, AnEveryTickLineIsWrittenOnceAMinuteWithTheCountOfTheRest) {
    LineLimit limit;
    LineLimit_Clear(&limit);
    static const char tick[] = "tick", other[] = "other";
    int32_t leftOut = -1;
    EXPECT_EQ(LineLimit_AllowOncePerMinute(&limit, tick, 0, &leftOut), 1);
    EXPECT_EQ(leftOut, 0);
    int32_t written = 0;
    for (int32_t t = 1; t < LINELIMIT_MINUTE_MS; t += 33) written += LineLimit_AllowOncePerMinute(&limit, tick, t, &leftOut);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(LineLimit_Allow(&limit, other, 100, &leftOut), 1);
    EXPECT_EQ(LineLimit_Allow(&limit, other, 100, &leftOut), 1);
    EXPECT_EQ(LineLimit_AllowOncePerMinute(&limit, tick, LINELIMIT_MINUTE_MS, &leftOut), 1);
    EXPECT_EQ(leftOut, (LINELIMIT_MINUTE_MS - 1 + 32) / 33);
    EXPECT_EQ(LineLimit_AllowOncePerMinute(&limit, tick, LINELIMIT_MINUTE_MS + 1, &leftOut), 0);
}

TEST(LineLimitTest, AFullTableReplacesTheLeastRecentlyUsedReason) {
    LineLimit limit;
    LineLimit_Clear(&limit);
    static char reasons[LINELIMIT_REASONS + 1];
    int32_t leftOut = 0;
    for (int32_t i = 0; i < LINELIMIT_LINES; ++i) LineLimit_Allow(&limit, &reasons[0], 10, &leftOut);
    EXPECT_EQ(LineLimit_Allow(&limit, &reasons[0], 10, &leftOut), 0);
    for (int32_t r = 1; r <= LINELIMIT_REASONS; ++r) EXPECT_EQ(LineLimit_Allow(&limit, &reasons[r], 20 + r, &leftOut), 1);
    // Reason 0 was replaced: it starts again with a whole window.
    EXPECT_EQ(LineLimit_Allow(&limit, &reasons[0], 100, &leftOut), 1);
    EXPECT_EQ(leftOut, 0);
}

}  // namespace
