// The root flow task: the program's scheduler and its flow events.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the root flow task with its scheduler replaces everything below.
// Until then the "Flow" task's run handler sleeps about one logic tick per cycle
// and quits after the number of cycles in the environment variable
// VAQ2_STANDIN_CYCLES (none: until SIGINT or SIGTERM); VAQ2_STANDIN_FATAL=<text>
// makes the first cycle a fatal error with that text (the fatal exit path of
// the real binary, for tests).
void Flow_Open();
void Flow_Close();
QTask* Flow_New(QTask* parent);
QTask* Flow_GetQTask();
QTaskType Flow_GetQTaskType();
void Flow_RequestEvent(int32_t event);
int32_t Flow_GetActiveEvent();
void Flow_RunNetworkInterrupt();
void Flow_NetLoad();
void Flow_NetSave();
void Flow_LeaveNetGame();
