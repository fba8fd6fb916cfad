// C4 bombs and bomb areas.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void C4Bomb_Open();
void C4Bomb_Close();

// 1 while a bomb area holds an armed bomb (or one that exploded or was disarmed).
int32_t C4Bomb_IsPlanted();

// STAND-IN: the C4 fire type's record replaces this; only the fuse values the
// server gives a planted bomb are kept.
struct C4Bomb {
    QTask tQTask;
    float fEffectiveRange;  // "Effective Range (meters)": full damage
    float fTimeBeforeArming;  // "Time before arming (seconds)"
    float fExplosionRadius;  // "Explosion radius (meters)": falloff
};
// The C4 tool of this machine, or none.
C4Bomb* C4Bomb_GetQTask();
// STAND-IN: the C4 fire type's creation replaces this: the tool tests give
// (null: none).
void C4Bomb_StandInSetQTask(C4Bomb* tool);

// The type of the level's C4 bomb areas.
QTaskType C4BombArea_GetQTaskType();

// STAND-IN: the bomb area's placement request replaces this record.
struct C4BombPlacement {
    char zName[32];
    int32_t anPosition[6];
    int32_t anOrientation[10];
    float afFuse[4];
};
// Places a planted bomb as the request says.
void C4BombArea_PlaceBomb(const C4BombPlacement* placement);
// Disarms the area's bomb.
void C4BombArea_DisarmBomb(QTask* area);
