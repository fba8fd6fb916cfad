// The level flow object: every level holds one. Its "Complete" and "Failed"
// expressions end the level by setting the running game's status; it keeps
// the level's clock, the time of day and the countdown of the maximum play
// time.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "level/levelexpression.h"
#include "script/symbol.h"

constexpr int32_t LEVELFLOW_NUM_KEYS = 10;

struct LevelFlow {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    Real32x9 tOrientation;
    uint8_t isComplete;
    uint8_t isFailed;
    int32_t eDifficulty;  // of the active player profile, read at creation
    int32_t nTimeOfDayTick;  // ticks of the time of day since the start time
    int32_t nTick;  // logic ticks since the level started
    float fStartTime;  // hours
    uint8_t isInterfaceTimerEnabled;
    float fMaxLevelPlayTime;  // seconds
    uint8_t isSymbolsRegistered;
    LevelExpression tComplete;
    LevelExpression tFailed;
    uint8_t isFailedLastTick;
};

// The current level flow, or null.
extern LevelFlow* LevelFlow_ptLevelFlow;

QTaskType LevelFlow_GetQTaskType();
// Each answers 0 while no level flow exists.
int32_t LevelFlow_LevelComplete();
int32_t LevelFlow_LevelFailed();
// Hours.
float LevelFlow_GetTime();
int32_t LevelFlow_GetInterfaceCountDownTimeTicks();
// "LevelFlow_SetTimeOfDay" (hours).
ScriptValue LevelFlow_SetTimeOfDay(ScriptContext context, ScriptArgs* args);

void LevelFlow_Open();
void LevelFlow_Close();
