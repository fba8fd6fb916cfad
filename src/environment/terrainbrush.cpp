#include "environment/terrainbrush.h"

// STAND-IN: the terrain's resampling, softening, generator and lightmap
// calculation replace these empty bodies; only editor buttons reach them.
void TerrainMap_ResampleAndAlign(TerrainMap* /*map*/, TerrainMap* /*first*/) {}
void TerrainMap_SoftenHeightmapEdges(TerrainMap* /*map*/, float /*edgeSize*/) {}
void TerrainMap_SoftenLightmapEdges(TerrainMap* /*map*/, float /*edgeSize*/) {}
void TerrainMap_Syncronize(TerrainMap* /*map*/) {}
void Terrain_Generate(QTask* /*terrain*/) {}
void Terrain_CalculateLightmaps(QTask* /*terrain*/, int32_t /*isPreview*/) {}
