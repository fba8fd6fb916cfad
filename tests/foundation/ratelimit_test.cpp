// The token bucket: a full burst at first, then the steady rate, never more
// than the burst saved up, and a clock that wraps or goes back.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/ratelimit.h"

namespace {

int32_t Takes(RateLimit* limit, int32_t now, int32_t tries, int32_t perSecond, int32_t burst) {
    int32_t taken = 0;
    for (int32_t i = 0; i < tries; ++i) taken += RateLimit_Take(limit, now, perSecond, burst);
    return taken;
}

TEST(RateLimitTest, ABurstThenTheRateAndNoMoreThanTheBurstSaved) {
    RateLimit limit;
    RateLimit_Reset(&limit);
    EXPECT_EQ(Takes(&limit, 1000, 100, 2, 5), 5);
    EXPECT_EQ(Takes(&limit, 1499, 10, 2, 5), 0) << "not yet a whole take";
    EXPECT_EQ(Takes(&limit, 1500, 10, 2, 5), 1);
    EXPECT_EQ(Takes(&limit, 60000, 100, 2, 5), 5) << "a long pause saves only the burst";
}

TEST(RateLimitTest, TheClockWrapsOrGoesBack) {
    const struct {
        const char* name;
        int32_t nFirst, nSecond;
        int32_t nExpected;  // takes at the second time after the burst was spent at the first
    } rows[] = {
        {"across the wrap", INT32_MAX - 499, INT32_MIN + 500, 1},
        {"back in time", 5000, 1000, 0},
    };
    for (const auto& row : rows) {
        RateLimit limit;
        RateLimit_Reset(&limit);
        EXPECT_EQ(Takes(&limit, row.nFirst, 10, 1, 3), 3) << row.name;
        EXPECT_EQ(Takes(&limit, row.nSecond, 10, 1, 3), row.nExpected) << row.name;
    }
}

}  // namespace
