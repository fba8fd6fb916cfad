// Millisecond timer on a monotonic clock.
#pragma once
#include <cstdint>

void Timer_Open();
void Timer_Close();
// Milliseconds since Timer_Open; correct across the 32-bit wrap of the counter.
int32_t Timer_Read();
// The raw millisecond counter (wraps at 32 bits).
int32_t Timer_GetPerformanceCounter();
