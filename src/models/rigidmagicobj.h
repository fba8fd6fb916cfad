// Rigid and skinned magic objects.
#pragma once
#include "foundation/qtask.h"

void RigidMagicObj_Open();
void RigidMagicObj_Close();

QTaskType RigidMagicObj_GetQTaskType();
