// Laser designator overlay: the binocular mask, a range readout that breaks
// the designator's lock beyond its range, the lock status line and a crosshair.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/transcontext.h"
#include "script/symbol.h"

struct Text;

// The lock's countdown: 20 seconds at 30 ticks a second.
constexpr float LASERDESIGNATOROVERLAY_LOCK_SECONDS = 20.0f;
constexpr float LASERDESIGNATOROVERLAY_TICKS_PER_SECOND = 30.0f;
// The weapon category whose first fire slot holds the designator.
constexpr int32_t LASERDESIGNATOROVERLAY_CATEGORY = 10;

struct LaserDesignatorOverlay {
    QTask tQTask;
    Real64x3 vViewPosition;
    Real32x3 vViewDirection;
    Real32x9 mViewOrientation;
    TransContext tTransContext;
    Text* ptRangeText;
    Text* ptStatusText;
};

void LaserDesignatorOverlay_Open();
void LaserDesignatorOverlay_Close();
QTaskType LaserDesignatorOverlay_GetQTaskType();

QTask* LaserDesignatorOverlay_New(QTask* parent);
// "LaserDesignatorOverlay_SetLockedOnStatus" (flag): sets the module-wide
// locked-on flag when given exactly one argument; answers 1.
ScriptValue LaserDesignatorOverlay_SetLockedOnStatus(ScriptContext context, ScriptArgs* args);
int32_t LaserDesignatorOverlay_IsLockedOn();

void* LaserDesignatorOverlay_CreateHandler(QTask* task, void* context);
void* LaserDesignatorOverlay_StatusDisplayHandler(QTask* task, void* context);
void* LaserDesignatorOverlay_PositionOverlayHandler(QTask* task, void* context);
void* LaserDesignatorOverlay_DeleteHandler(QTask* task);
void* LaserDesignatorOverlay_DrawHandler(QTask* task);
void LaserDesignatorOverlay_Draw(QTask* task);
