// The root flow task: the program's scheduler and its flow events.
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

constexpr int32_t FLOW_FREQUENCY = 30;  // logic ticks per second in a game
constexpr int32_t FLOW_DEFAULT_DRAW_FREQUENCY = 60;  // when the display reports no refresh rate
// Logic ticks that may run back to back without a draw pass before the
// backlog is dropped.
constexpr int32_t FLOW_MAX_TICKS_WITHOUT_DRAW = 10;
constexpr uint32_t FLOW_DRAW_INTERPOLATE_LIST_SIZE = 255;

// Registers the "Flow" type, its event, script symbols and the "screenshot" option.
void Flow_Open();
void Flow_Close();

// Creates the root task; its creation loads the profiles and the tuning data
// and creates the screen, input-port, network-manager and sound-control tasks.
QTask* Flow_New(QTask* parent);
QTask* Flow_GetQTask();
QTaskType Flow_GetQTaskType();
QTask* Flow_GetScreenQTask();
QTask* Flow_GetInputPortQTask();
QTask* Flow_GetNetManagerQTask();
// Whether the root task and its network-manager task exist.
int32_t Flow_IsNetManagerQTask();

// A later request in the same cycle replaces an earlier one.
void Flow_RequestEvent(int32_t event);
// The event handled last.
int32_t Flow_GetActiveEvent();

// Restarts the schedule at the given logic frequency (ticks per second, at least 1).
void Flow_SetFrequency(int32_t frequency);
int32_t Flow_GetFrequency();
// Logic ticks since the last Flow_SetFrequency.
int32_t Flow_GetTicks();
// Draw clock minus logic clock in milliseconds, for drawing code to interpolate.
int32_t Flow_GetDrawDeltaTime();
// Bracket long work so that the schedule does not catch up with it; they nest.
void Flow_SuspendTiming();
void Flow_ResumeTiming();

// The network manager's run handler, called directly.
void Flow_RunNetwork();
void Flow_RunNetworkInterrupt();
void Flow_NetLoad();
void Flow_NetSave();
void Flow_LeaveNetGame();

// Tasks registered in the list receive the event (no context), in list order,
// before each draw pass that has no logic tick since the previous pass (those
// passes draw between ticks); each must answer it.
QTaskEvent Flow_GetDrawInterpolateQTaskEvent();
QTaskList* Flow_GetDrawInterpolateQTaskList();

// Makes the next creation of the root task select that player profile.
void Flow_SetOverrideActivePlayerProfile(int32_t index);
void Flow_ReloadSettingsHandler();
void Flow_CheckDebugRestartTimer();

// The logic tick count, copied at the end of every cycle (water animation).
extern int32_t Timer_nTicks;

// Scheduler hooks. The clock answers milliseconds of a monotonic timer
// (default Timer_Read). The wait blocks while the server has nothing to do:
// until the clock has advanced by the given milliseconds, or earlier when there
// is something to handle (a datagram on the game socket, a signal). The
// default sleeps; the network replaces it with its socket wait. Null restores
// the default.
using Flow_ClockFn = int32_t (*)();
using Flow_WaitFn = void (*)(int32_t milliseconds);
void Flow_SetClockFn(Flow_ClockFn fn);
void Flow_SetWaitFn(Flow_WaitFn fn);
// The wait set with Flow_SetWaitFn, null for the default.
Flow_WaitFn Flow_GetWaitFn();
// The fixed waits of the network game start (half a second to settle, five
// seconds to let a failure be read) sleep through this; the default sleeps
// the full time. Null restores the default.
void Flow_SetSleepFn(Flow_WaitFn fn);
// The default wait.
void Flow_SleepMilliseconds(int32_t milliseconds);
// Sleeps through the function set with Flow_SetSleepFn (the server search's pauses).
void Flow_Sleep(int32_t milliseconds);

// When the environment names a file in this variable, the root task writes one
// line per logic tick to it: the tick number and how late the tick started
// after its deadline, in microseconds (for measuring the scheduler).
constexpr char FLOW_TICK_LAG_LOG_VARIABLE[] = "VAQ2_TICK_LAG_LOG";
