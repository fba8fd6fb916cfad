// What the moving and switching placed models share: their start in the
// active world, their moves there, and their expressions read as integers.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/levelexpression.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "world/world.h"

// A create handler's set-up: a rigid model in the active world, registered
// at the position.
inline void PlacedModel_Init(QTask* task, const Real64x3* position) {
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, position, RigidDynCubeObj_GetRadius(task), 2);
}

// Moves the object in its world, or only sets its position without one.
inline void PlacedModel_MoveTo(QTask* task, const Real64x3* position) {
    ModelObj* o = ModelObj_Get(task);
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, task, position, RigidDynCubeObj_GetRadius(task));
    else
        o->tDynCubeObj.tQObj.vPosition = *position;
}

// The expression's value truncated toward zero; the default when it is empty.
inline int32_t PlacedModel_Evaluate(LevelExpression* e, QTask* owner, int32_t value) {
    return Level_LevelExpressionDefined(e) ? Level_TruncateToInt32(Level_RunLevelExpression(e, owner)) : value;
}

// A carried object keeps its pose parameters where it now stands, so a saved
// level writes the moved place.
inline void PlacedModel_KeepPose(QTask* task, Real64x3* position, Real32x9* orientation) {
    const ModelObj* o = ModelObj_Get(task);
    *orientation = o->mOrientation;
    *position = o->tDynCubeObj.tQObj.vPosition;
}

// A model name that names no model is shown as "** NAME **" (cut to the
// field), once: a name already marked (second character '*') and an empty
// one stay as they are.
inline void PlacedModel_MarkMissingName(char* name, size_t size) {
    if (size < 2) return;
    const size_t length = strnlen(name, size - 1);
    if (length == 0 || name[1] == '*') return;
    char old[256];
    const size_t kept = std::min(length, sizeof old - 1);
    std::memcpy(old, name, kept);
    old[kept] = '\0';
    std::snprintf(name, size, "** %s **", old);
}
