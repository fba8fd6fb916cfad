// The terrain's editing operations: resampling a map from the others, edge
// softening, the generator and the lightmap calculation.
#pragma once
#include <cstdint>

struct QTask;
struct TerrainMap;

void TerrainMap_ResampleAndAlign(TerrainMap* map, TerrainMap* first);
void TerrainMap_SoftenHeightmapEdges(TerrainMap* map, float edgeSize);
void TerrainMap_SoftenLightmapEdges(TerrainMap* map, float edgeSize);
void TerrainMap_Syncronize(TerrainMap* map);
void Terrain_Generate(QTask* terrain);
void Terrain_CalculateLightmaps(QTask* terrain, int32_t isPreview);
