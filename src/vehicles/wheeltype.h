// The wheel's part of a physics type: damage model, radius and sink depth.
#pragma once
#include "foundation/qtask.h"

void WheelType_Open();
void WheelType_Close();

void* WheelType_GetGetPhysicsObjTypeSizeHandler(QTask* wheel, void* context);
void* WheelType_ParsePhysicsObjTypeHandler(QTask* wheel, void* context);
