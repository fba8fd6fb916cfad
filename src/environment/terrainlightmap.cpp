#include "environment/terrainlightmap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TerrainLightMap_Open() {}
void TerrainLightMap_Close() {}

// STAND-IN: the terrain lightmap type replaces this; no task has it yet.
QTaskType TerrainLightMap_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
