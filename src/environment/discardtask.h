// Terrain discard rectangles.
#pragma once
#include "foundation/qtask.h"

void DiscardTask_Open();
void DiscardTask_Close();

// "UpdateDiscardMesh" (no context), answered by the terrain; "DiscardMesh"
// (context: the terrain's Discard2D), answered by the rectangles.
QTaskEvent DiscardTask_GetUpdateDiscardMeshQTaskEvent();
QTaskEvent DiscardTask_GetDiscardMeshQTaskEvent();
