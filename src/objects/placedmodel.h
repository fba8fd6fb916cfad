// What the moving and switching placed models share: their start in the
// active world, their moves there, and their expressions read as integers.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/levelexpression.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

// A create handler's set-up: a rigid model in the active world, registered
// at the position.
inline void PlacedModel_Init(QTask* task, const Real64x3* position) {
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, position, RigidDynCubeObj_GetRadius(task), 2);
}

// An activatable model's radius: its model's, else its largest scale.
inline float PlacedModel_ActivatableRadius(QTask* task) {
    const ModelObj* o = ModelObj_Get(task);
    if (o->ptLODVirModel) return RigidDynCubeObj_GetRadius(task);
    const Real32x3& s = o->vScale;
    return std::fmax(std::fmax(s.x, s.y), s.z);
}

// A create handler's set-up for an object players and agents activate: in the
// activation list, a rigid model in the active world registered at the origin,
// and an interior object of the building around it.
inline void PlacedModel_InitActivatable(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (!world) return;
    const Real64x3 origin = {0.0, 0.0, 0.0};
    World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, PlacedModel_ActivatableRadius(task), 2);
    SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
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
