// Gun casings: the brass a gun ejects on machines that draw. Each flies
// under gravity, spinning, for 19 ticks and is gone on the 20th.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct GunCasing {
    RigidDynCubeObj tRigid;
    int32_t nLife;  // ticks left
    Real32x9 mSpin;  // per tick
    Real32x3 vVelocity;  // world units per tick
};

constexpr int32_t GUNCASING_POOL = 50;
constexpr int32_t GUNCASING_LIFE = 19;
// 9.8 m/s^2 in world units per tick^2.
constexpr float GUNCASING_GRAVITY = 44.600887f;

void GunCasing_Open();
void GunCasing_Close();
// The name is spelled so by its callers.
QTaskType GunCasign_GetQTaskType();

// A casing of the model under the parent, flying from the position at the
// velocity (units per tick); null when none is made.
QTask* GunCasing_New(QTask* parent, const Real64x3* position, const Real32x3* velocity,
                     const Real32x9* orientation, const char* model, int32_t isDisplayFlagCleared);
