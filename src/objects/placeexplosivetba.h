// Explosive placement points: timed activation objects offered within a
// radius of their activate point, and only when no ordinary object is; the
// placing human moves the level object they name to the placement point.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void PlaceExplosiveTBA_Open();
void PlaceExplosiveTBA_Close();
QTaskType PlaceExplosiveTBA_GetQTaskType();
// "Task ID to place".
int32_t PlaceExplosiveTBA_GetQTaskIDToPlace(QTask* object);

void* PlaceExplosiveTBA_CreateHandler(QTask* task, void* context);
void* PlaceExplosiveTBA_GetParameterListHandler(QTask* task, void* context);
void* PlaceExplosiveTBA_EvaluateActivateHandler(QTask* task, void* context);
void* PlaceExplosiveTBA_GetActivateHandler(QTask* task, void* context);
