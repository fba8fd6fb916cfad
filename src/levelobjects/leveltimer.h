// Level timers: logic objects that count ticks while their "On" expression
// holds; their "Reset" expression sets the count back to zero. Scripts read
// them as "%s.isRun" and "%s.nTick". The first LEVELTIMER_MAX_SYNCHRONISED
// timers of a level are kept in step between server and clients.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "foundation/tasklist.h"
#include "level/levelexpression.h"

// The network carries this many timer counts; a further timer runs
// unsynchronised, named in a warning.
constexpr uint32_t LEVELTIMER_MAX_SYNCHRONISED = 31;

struct LevelTimer {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    Real32x9 tOrientation;
    uint8_t isRun;
    int32_t nTick;
    uint8_t isSymbolsRegistered;
    uint8_t isSynchronised;  // in the timer list
    uint8_t isWarned;  // the unsynchronised warning was given
    LevelExpression tOn;
    LevelExpression tReset;
};

QTaskType LevelTimer_GetQTaskType();
// The synchronised timers, in creation order.
QTaskList* LevelTimer_GetQTaskList();
int32_t LevelTimer_GetTime(QTask* timer);
void LevelTimer_SetTime(QTask* timer, int32_t ticks);

void LevelTimer_Open();
void LevelTimer_Close();
