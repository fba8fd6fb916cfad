// Terrain lightmap patches.
#pragma once
#include "foundation/qtask.h"

void TerrainLightMap_Open();
void TerrainLightMap_Close();

// The "TerrainLightMap" type.
QTaskType TerrainLightMap_GetQTaskType();
