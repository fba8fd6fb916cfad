// Millisecond timer on a monotonic clock.
#pragma once
#include <cstdint>

void Timer_Open();
void Timer_Close();
// Milliseconds since Timer_Open; correct across the 32-bit wrap of the counter.
int32_t Timer_Read();
// The raw millisecond counter (wraps at 32 bits).
int32_t Timer_GetPerformanceCounter();

// The logic tick count, copied by the root flow at the end of every cycle
// (water animation).
extern int32_t Timer_nTicks;
