// Boned model objects that carry a rigid body.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/bonedyncubeobj.h"
#include "physics/physics.h"

struct SimBoneDynCubeObj {
    BoneDynCubeObj tBone;
    Physics tPhysics;
};

inline SimBoneDynCubeObj* SimBoneDynCubeObj_Get(QTask* task) { return reinterpret_cast<SimBoneDynCubeObj*>(task); }

void SimBoneDynCubeObj_Open();
void SimBoneDynCubeObj_Close();
QTaskType SimBoneDynCubeObj_GetQTaskType();

// The wings' drag on the object's own body, with the air = wind − velocity
// (no wind when wind is null).
void SimBoneDynCubeObj_ApplyWings(QTask* object, const Wing* wings, int32_t count, float factor, const Real32x3* wind);
