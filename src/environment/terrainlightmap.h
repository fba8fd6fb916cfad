// Terrain lightmap patches.
#pragma once

void TerrainLightMap_Open();
void TerrainLightMap_Close();
