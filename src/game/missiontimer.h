// Mission timer: counts a mission time limit down once its start condition
// holds, pauses while its pause condition holds, and shows the remaining time
// through a companion draw task under the screen.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "level/levelexpression.h"

constexpr int32_t MISSIONTIMER_TICKS_PER_SECOND = 30;
constexpr int32_t MISSIONTIMER_TEXT_SIZE = 32;

enum MissionTimerStatus : int32_t { MISSIONTIMER_WAITING = 0, MISSIONTIMER_RUNNING = 1, MISSIONTIMER_EXPIRED = 2 };

struct MissionTimer {
    QTask tQTask;
    LevelExpression tStart;
    LevelExpression tPause;
    int32_t eStatus;
    float fTimeInSeconds;
    int32_t nTicksLeft;
    QReference* ptDrawTask;
};

struct MissionTimerDrawTask {
    QTask tQTask;
    int32_t nTicks;  // the ticks to show
    char zText[MISSIONTIMER_TEXT_SIZE];  // "%02d : %02d", made at each screen draw
};

QTaskType MissionTimer_GetQTaskType();
QTaskType MissionTimer_GetDrawQTaskType();
// The display text of a number of ticks: minutes and seconds.
void MissionTimer_FormatTime(char* buffer, int32_t size, int32_t ticks);

void MissionTimer_Open();
void MissionTimer_Close();
