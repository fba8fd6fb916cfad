// The car's part of a physics type: after the vehicle block, the wheel
// entries, the wheel drop, the rigid-wheel and crawler flags, the engine
// sound, the explosion vertices and the wreck model.
#pragma once
#include "foundation/qtask.h"

void CarType_Open();
void CarType_Close();

void* CarType_GetGetPhysicsObjTypeSizeHandler(QTask* car, void* context);
void* CarType_ParsePhysicsObjTypeHandler(QTask* car, void* context);
