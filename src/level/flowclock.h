// The game clock as every layer below the running game reads it: the root flow
// task's tick count, frequency and draw interpolation, its timing brackets and
// event requests (answered by the table the flow installs when it opens), and
// the scheduler's clock and wait hooks (kept here).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QTaskList;

// Flow events: requested during a cycle, carried out at its end. 0 = none;
// numbers above 11 become the active event and do nothing else.
constexpr int32_t FLOW_EVENT_NONE = 0;
constexpr int32_t FLOW_EVENT_QUIT = 1;
constexpr int32_t FLOW_EVENT_INTRO = 2;
constexpr int32_t FLOW_EVENT_MAINMENU = 3;
constexpr int32_t FLOW_EVENT_GAME = 4;
constexpr int32_t FLOW_EVENT_RESTART_GAME = 5;
constexpr int32_t FLOW_EVENT_ABORT_TO_MENU = 6;
constexpr int32_t FLOW_EVENT_ABORT_TO_MENU_ALT = 7;
constexpr int32_t FLOW_EVENT_CREDITS = 8;
constexpr int32_t FLOW_EVENT_INTRO_AGAIN = 9;
constexpr int32_t FLOW_EVENT_CLIENT_JOIN = 10;
constexpr int32_t FLOW_EVENT_QUIT_NOW = 11;

// What the root flow answers. Every entry must be set; until a table is
// installed the answers are those of a flow module with no root task.
struct FlowClockTable {
    QTask* (*pfGetQTask)();
    void (*pfRequestEvent)(int32_t event);
    int32_t (*pfGetFrequency)();
    int32_t (*pfGetTicks)();
    int32_t (*pfGetDrawDeltaTime)();
    void (*pfSuspendTiming)();
    void (*pfResumeTiming)();
    QTaskEvent (*pfGetDrawInterpolateQTaskEvent)();
    QTaskList* (*pfGetDrawInterpolateQTaskList)();
    void (*pfSetFrequency)(int32_t frequency);
};
// Null restores the neutral table. The table is kept, not copied.
void FlowClock_InstallTable(const FlowClockTable* table);
// The table installed now (the neutral one when none is): a caller that
// stands in for one answer copies it and installs the copy.
const FlowClockTable* FlowClock_GetTable();

// The root flow task, or null.
QTask* FlowClock_GetQTask();
// A later request in the same cycle replaces an earlier one.
void FlowClock_RequestEvent(int32_t event);
int32_t FlowClock_GetFrequency();
// Restarts the schedule at the new logic frequency (ticks per second, at least 1).
void FlowClock_SetFrequency(int32_t frequency);
// Logic ticks since the last Flow_SetFrequency.
int32_t FlowClock_GetTicks();
// Draw clock minus logic clock in milliseconds, for drawing code to interpolate.
int32_t FlowClock_GetDrawDeltaTime();
// Bracket long work so that the schedule does not catch up with it; they nest.
void FlowClock_SuspendTiming();
void FlowClock_ResumeTiming();
// Tasks registered in the list receive the event (no context), in list order,
// before each draw pass that has no logic tick since the previous pass (those
// passes draw between ticks); each must answer it.
QTaskEvent FlowClock_GetDrawInterpolateQTaskEvent();
QTaskList* FlowClock_GetDrawInterpolateQTaskList();

// Scheduler hooks. The clock answers milliseconds of a monotonic timer
// (default Timer_Read). The wait blocks while the server has nothing to do:
// until the clock has advanced by the given milliseconds, or earlier when there
// is something to handle (a datagram on the game socket, a signal). The
// default sleeps; the network replaces it with its socket wait. Null restores
// the default.
using FlowClock_ClockFn = int32_t (*)();
using FlowClock_WaitFn = void (*)(int32_t milliseconds);
void FlowClock_SetClockFn(FlowClock_ClockFn fn);
void FlowClock_SetWaitFn(FlowClock_WaitFn fn);
// The wait set with FlowClock_SetWaitFn, null for the default.
FlowClock_WaitFn FlowClock_GetWaitFn();
// The fixed waits of the network game start (half a second to settle, five
// seconds to let a failure be read) sleep through this; the default sleeps
// the full time. Null restores the default.
void FlowClock_SetSleepFn(FlowClock_WaitFn fn);
// The default wait.
void FlowClock_SleepMilliseconds(int32_t milliseconds);
// Sleeps through the function set with FlowClock_SetSleepFn (the server search's pauses).
void FlowClock_Sleep(int32_t milliseconds);
// Waits through the function set with FlowClock_SetWaitFn, else sleeps.
void FlowClock_WaitMilliseconds(int32_t milliseconds);
// The scheduler's clock in milliseconds: the clock function's 32-bit reading
// extended to 64 bits by adding the (wrapping) difference of successive readings.
int64_t FlowClock_ReadClock();
