// The root flow task: the program's scheduler and its flow events.
// The layers below read its clock through level/flowclock.h; the table the
// flow installs there answers with the functions declared here.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "level/flowclock.h"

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
QTaskType Flow_GetQTaskType();
QTask* Flow_GetScreenQTask();
QTask* Flow_GetInputPortQTask();
QTask* Flow_GetNetManagerQTask();
// Whether the root task and its network-manager task exist.
int32_t Flow_IsNetManagerQTask();

// The root task, or null.
QTask* Flow_GetQTask();

// Stores the request, carried out at the end of the cycle; a later request in
// the same cycle replaces an earlier one.
void Flow_RequestEvent(int32_t event);
// The event handled last.
int32_t Flow_GetActiveEvent();

// Restarts the schedule at the given logic frequency (ticks per second, at least 1).
void Flow_SetFrequency(int32_t frequency);
// 0 without a root task.
int32_t Flow_GetFrequency();
// Logic ticks since the last Flow_SetFrequency.
int32_t Flow_GetTicks();
// Draw clock minus logic clock in milliseconds, for drawing code to interpolate.
int32_t Flow_GetDrawDeltaTime();
// Bracket long work so that the schedule does not catch up with it; they nest,
// and a resume without its suspend changes nothing.
void Flow_SuspendTiming();
void Flow_ResumeTiming();
// Tasks in the list receive the event (no context), in list order, before each
// draw pass that has no logic tick since the previous pass; each must answer it.
QTaskEvent Flow_GetDrawInterpolateQTaskEvent();
QTaskList* Flow_GetDrawInterpolateQTaskList();

// The network manager's run handler, called directly.
void Flow_RunNetwork();
void Flow_RunNetworkInterrupt();
void Flow_NetLoad();
void Flow_NetSave();
void Flow_LeaveNetGame();

// Makes the next creation of the root task select that player profile.
void Flow_SetOverrideActivePlayerProfile(int32_t index);
void Flow_ReloadSettingsHandler();
void Flow_CheckDebugRestartTimer();

// When the environment names a file in this variable, the root task writes one
// line per logic tick to it: the tick number and how late the tick started
// after its deadline, in microseconds (for measuring the scheduler).
constexpr char FLOW_TICK_LAG_LOG_VARIABLE[] = "VAQ2_TICK_LAG_LOG";
