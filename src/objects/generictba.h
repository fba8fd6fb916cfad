// Timed activation objects.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void GenericTBA_Open();
void GenericTBA_Close();

QTaskType GenericTBA_GetQTaskType();
// The activation was held to its end with the value.
void GenericTBA_SetFinished(QTask* object, int32_t value);
const char* GenericTBA_GetActivateSound(QTask* object);
