// The terrain's editing operations: the height brush and the generator built
// on it, resampling a map from the others, synchronising a map with the maps
// on top of it, softening a map's border into the maps below, and the sliced
// lightmap calculation. Only editor buttons reach them.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct QTask;
struct TerrainMap;

// Brush modes, in the order of the editor's height tools.
enum TerrainBrushMode : int32_t {
    TERRAIN_BRUSH_POINTER = 0,
    TERRAIN_BRUSH_LIFT = 1,
    TERRAIN_BRUSH_LOWER = 2,
    TERRAIN_BRUSH_SOFTEN = 3,
    TERRAIN_BRUSH_FLATTEN = 4,
    TERRAIN_BRUSH_SAMPLE_HEIGHT = 5,
    TERRAIN_BRUSH_FLATTEN_LINE = 6,
};

// At most this many texels per lightmap step.
constexpr int32_t TERRAIN_LIGHTMAP_PREVIEW_STEP = 16768;
constexpr int32_t TERRAIN_LIGHTMAP_FULL_STEP = 20;

// Applies the brush at world position centre (x and y) to every map of the
// terrain: radius in world units, strength and exponent of the falloff. With
// the paint flag, every cell the brush weighs above 0 takes the terrain's
// paint material.
void Terrain_ApplyBrush(QTask* terrain, int32_t mode, int32_t isPaint, const Real64x3* centre, float radius,
                        float strength, float exponent);
// The "Generate" button: random "Lift" brushes wholly inside the terrain.
void Terrain_Generate(QTask* terrain);

// Places the map on the first map's raster and resamples it from the maps
// (itself included unless excluded); then softens its border by 5 %.
void TerrainMap_ResampleAndAlign(TerrainMap* map, TerrainMap* first, QTask* terrain);
// The extent (metres) and position a resampling would give the map against a
// reference map, without resampling.
void TerrainMap_Align(TerrainMap* map, TerrainMap* reference, float* width, float* height, Real64x3* position);
// Every height of the map from the topmost covering map.
void TerrainMap_Syncronize(QTask* terrain, TerrainMap* map);
// Blends the outer `edge` (a fraction of the extent) of the map into the maps
// before it; nothing for the first map.
void TerrainMap_SoftenHeightmapEdges(QTask* terrain, TerrainMap* map, float edge);
void TerrainMap_SoftenLightmapEdges(QTask* terrain, TerrainMap* map, float edge);
// Smooths runs of spikes along each row.
void TerrainMap_Fix(TerrainMap* map);

// Starts a calculation: every lightmap black, the state running.
void Terrain_CalculateLightmaps(QTask* terrain, int32_t isPreview);
// One step of a running calculation on the map (needs a sun).
void TerrainMap_CalculateLightmaps(QTask* terrain, TerrainMap* map, int32_t isPreview);
