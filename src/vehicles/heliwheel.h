// Helicopter wheels and skids: parts without behaviour whose two radii and
// attach position the helicopter's spring forces read.
#pragma once
#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct HeliWheelParameters {
    float fWheelRadius;  // units: how far below the attach point the ground is searched
    float fSpringRadius;  // units: a hit closer than this is bottomed
};

struct HeliWheel {
    RigidMagicObj tMagicObj;
    HeliWheelParameters* ptParameters;
};

inline HeliWheel* HeliWheel_Get(QTask* task) { return reinterpret_cast<HeliWheel*>(task); }

void HeliWheel_Open();
void HeliWheel_Close();
QTaskType HeliWheel_GetQTaskType();

// Handlers.
void* HeliWheel_CreateHandler(QTask* wheel, void* context);
void* HeliWheel_RunHandler(QTask* wheel);
void* HeliWheel_DeleteHandler(QTask* wheel);
void* HeliWheel_WeaponHitHandler(QTask* wheel, void* context);
void* HeliWheel_ExplosionHitHandler(QTask* wheel, void* context);
void* HeliWheel_ParseMagicObjParametersHandler(QTask* wheel, void* context);
void* HeliWheel_GetMagicObjParameterSizeHandler(QTask* wheel, void* context);
void* HeliWheel_UpdateTagItemsHandler(QTask* wheel, void* context);
