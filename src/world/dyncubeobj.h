// Positioned-object base types QObj and DynCubeObj.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void DynCubeObj_Open();
void DynCubeObj_Close();

QTaskEvent DynCubeObj_GetRegisterQTaskEvent();
QTaskEvent DynCubeObj_GetRemoveQTaskEvent();
int32_t DynCubeObj_IsRegistered(const QTask* object);
