// Millisecond timer on a monotonic clock.
#pragma once
#include <cstdint>

void Timer_Open();
void Timer_Close();
// Milliseconds since Timer_Open; correct across the 32-bit wrap of the counter.
int32_t Timer_Read();
// The raw millisecond counter (wraps at 32 bits).
int32_t Timer_GetPerformanceCounter();

// A clock that Timer_Read returns instead of the monotonic one while it is
// installed (null: the monotonic clock again). Only tests install one, to
// step the time the session reads exactly instead of sleeping through it.
using Timer_ReadFn = int32_t (*)();
void Timer_SetReadFn(Timer_ReadFn fn);

// The logic tick count, copied by the root flow at the end of every cycle
// (water animation).
extern int32_t Timer_nTicks;
