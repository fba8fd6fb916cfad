#include <gtest/gtest.h>

#include <ctime>

#include "foundation/timer.h"

namespace {

void SleepMs(long ms) {
    timespec ts{0, ms * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

TEST(Timer, CountsMillisecondsSinceOpen) {
    Timer_Open();
    const int32_t t0 = Timer_Read();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 50);
    SleepMs(30);
    const int32_t t1 = Timer_Read();
    EXPECT_GE(t1 - t0, 30);
    EXPECT_LT(t1 - t0, 1000);
    Timer_Close();
}

TEST(Timer, ReadsNeverGoBack) {
    Timer_Open();
    int32_t last = Timer_Read();
    for (int i = 0; i < 100000; ++i) {
        const int32_t now = Timer_Read();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timer, CounterAgreesWithRead) {
    const int32_t opened = Timer_GetPerformanceCounter();
    Timer_Open();
    const int32_t before = Timer_GetPerformanceCounter();
    SleepMs(5);
    const int32_t read = Timer_Read();
    const int32_t after = Timer_GetPerformanceCounter();
    // Unsigned differences stay right across the 32-bit wrap of the counter.
    const uint32_t span = static_cast<uint32_t>(after) - static_cast<uint32_t>(before);
    EXPECT_GE(span, 5u);
    // The read counts from the open, which a loaded machine may delay from
    // `before` by a few milliseconds.
    EXPECT_GE(static_cast<uint32_t>(read), 5u);
    EXPECT_LE(static_cast<uint32_t>(read), static_cast<uint32_t>(after) - static_cast<uint32_t>(opened));
}

}  // namespace
