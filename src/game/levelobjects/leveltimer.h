// Level timers.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/tasklist.h"

QTaskType LevelTimer_GetQTaskType();
// The level's timers kept in step between server and clients, in creation order.
QTaskList* LevelTimer_GetQTaskList();
int32_t LevelTimer_GetTime(QTask* timer);
void LevelTimer_SetTime(QTask* timer, int32_t ticks);

void LevelTimer_Open();
void LevelTimer_Close();
