// Mine fields: level-logic objects that, while their "Explode" expression
// holds, set off an explosion at another level object (its camera target,
// optionally on the ground below it) and then wait before the next, or never
// again. Player code recognises their explosions by the source task's type.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

constexpr int32_t MINEFIELD_NAME_SIZE = 16;

struct MineField {
    QTask tQTask;
    Real64x3 vPosition;  // "Position", the editor's place only
    LevelExpression tExplode;  // "Explode"
    float fRadius;  // metres
    float fFalloff;  // metres
    float fDamage;
    float fDelay;  // seconds, of the explosion itself
    int32_t nFragments;
    int32_t nFireballs;
    char zSound[MINEFIELD_NAME_SIZE];
    int32_t nTarget;  // level task id
    float fWait;  // seconds between explosions; -1 once
    uint8_t isSnapToGround;
    int32_t nDelayBetweenExplosions;  // ticks; -1 (and below) spent
};

inline MineField* MineField_Get(QTask* task) { return reinterpret_cast<MineField*>(task); }

void MineField_Open();
void MineField_Close();
QTaskType MineField_GetQTaskType();
// One explosion at the target; none without a target, at a dead human, or at
// a task that has no camera target.
void MineField_Explode(QTask* field);

void* MineField_CreateHandler(QTask* task, void* context);
void* MineField_RunHandler(QTask* task);
void* MineField_DeleteHandler(QTask* task);
void* MineField_GetParameterListHandler(QTask* task, void* context);
void* MineField_UpdateInternalDataHandler(QTask* task, void* context);
void* MineField_GetSerializeParameterListHandler(QTask* task, void* context);
