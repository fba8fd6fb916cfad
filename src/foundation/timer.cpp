/*
 * Gives a millisecond clock that counts from the moment Timer_Open runs. Timer_Open stores the raw
 * monotonic counter as the start, and Timer_Read returns the unsigned difference from it. While a
 * function is installed with Timer_SetReadFn, that function answers Timer_Read instead.
 */
#include "foundation/timer.h"

#include <ctime>

#include "foundation/ldebug.h"

int32_t Timer_nTicks = 0;

namespace {
struct TimerState {
    int32_t isPerformanceCounter = 0;
    uint32_t nStart = 0;
    Timer_ReadFn pfRead = nullptr;
};
TimerState Timer_t;
}  // namespace

int32_t Timer_GetPerformanceCounter() {
    // Monotonic: a wall clock stepped back by the operator would stall the loop.
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) LDebug_Fatal("gettimeofday function failed!");
    uint32_t ms = static_cast<uint32_t>(ts.tv_sec) * 1000u + static_cast<uint32_t>(ts.tv_nsec / 1000000);
    return static_cast<int32_t>(ms);
}

void Timer_Open() {
    Timer_t.isPerformanceCounter = 1;
    Timer_t.nStart = static_cast<uint32_t>(Timer_GetPerformanceCounter());
}

void Timer_Close() {}

void Timer_SetReadFn(Timer_ReadFn fn) { Timer_t.pfRead = fn; }

int32_t Timer_Read() {
    if (Timer_t.pfRead) return Timer_t.pfRead();
    // Unsigned subtraction stays right across the 32-bit wrap: a start of 4294967000 and a counter
    // of 200 give 496.
    return static_cast<int32_t>(static_cast<uint32_t>(Timer_GetPerformanceCounter()) - Timer_t.nStart);
}
