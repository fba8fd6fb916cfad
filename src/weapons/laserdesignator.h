// Laser designator: a fire type whose beam locks onto the outermost model it
// touches. One lock serves the whole game; missions ask how long it has held.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "script/symbol.h"

struct LaserDesignator {
    QTask tQTask;
    float fRange;  // metres
    char azAnim[3][32];  // first-person fire, fire hold, fire release
};

void LaserDesignator_Open();
void LaserDesignator_Close();
QTaskType LaserDesignator_GetQTaskType();

// The level tick at which the lock was taken; 0 without lock.
int32_t LaserDesignator_GetTickFirstHit();
float LaserDesignator_GetRange(const QTask* designator);
void LaserDesignator_LooseLock();
// The locked model, or null; only compared, never followed.
const QTask* LaserDesignator_GetLockedQTask();
// "LaserDesignator_GetTicksHeldOnTask" (level task id).
ScriptValue LaserDesignator_GetTicksHeldOnTask(ScriptContext context, ScriptArgs* args);
