#include <gtest/gtest.h>

#include <ctime>

#include "foundation/timer.h"

namespace {

void SleepMs(long ms) {
    timespec ts{0, ms * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

TEST(Timer, CountsMillisecondsSinceOpen) {
    // Bounded by the counter read around each step, not by how fast a busy
    // machine gets through them.
    const uint32_t opening = static_cast<uint32_t>(Timer_GetPerformanceCounter());
    Timer_Open();
    const int32_t t0 = Timer_Read();
    const uint32_t opened = static_cast<uint32_t>(Timer_GetPerformanceCounter());
    EXPECT_GE(t0, 0);
    EXPECT_LE(static_cast<uint32_t>(t0), opened - opening);
    SleepMs(30);
    const int32_t t1 = Timer_Read();
    const uint32_t slept = static_cast<uint32_t>(Timer_GetPerformanceCounter());
    EXPECT_GE(t1 - t0, 30);
    EXPECT_LE(static_cast<uint32_t>(t1), slept - opening);
    Timer_Close();
}

// A test's clock replaces the monotonic one while installed, and the
// monotonic one counts on from the open once it is gone.
TEST(Timer, AnInstalledClockIsReadInsteadUntilRemoved) {
    Timer_Open();
    static int32_t driven = 0;
    driven = -5;
    Timer_SetReadFn([] { return driven; });
    EXPECT_EQ(Timer_Read(), -5);
    driven = 123456789;
    EXPECT_EQ(Timer_Read(), 123456789);
    Timer_SetReadFn(nullptr);
    const int32_t read = Timer_Read();
    EXPECT_GE(read, 0);
    EXPECT_LT(read, 123456789);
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
