// Flash-bangs: one tick that tells every human about the flash, leaves a
// scorch mark and three smoke puffs and plays its sound.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct QReference;
struct TraceLinesResult;

constexpr int32_t FLASHBANG_POOL = 4;

struct FlashBang {
    QTask tQTask;
    Real64x3 vPosition;
    QReference* ptSystem;  // the puffs' particle system
    float fRadius;  // world units
    int32_t iTeam;  // the thrower's, -1 none
};

// The context of "FlashBang".
struct FlashBangInfo {
    const Real64x3* pvPosition;
    float fRadius;  // world units
    int32_t iTeam;  // -1 none
};

inline FlashBang* FlashBang_Get(QTask* task) { return reinterpret_cast<FlashBang*>(task); }

void FlashBang_Open();
void FlashBang_Close();
QTaskType FlashBang_GetQTaskType();
QTaskEvent FlashBang_GetFlashBangQTaskEvent();

// Null without a level. The ground hit's object, when given, gets the scorch mark.
QTask* FlashBang_New(const Real64x3* position, const TraceLinesResult* ground, float radius, int32_t team);
