#include "environment/terrainlightmap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TerrainLightMap_Open() {}
void TerrainLightMap_Close() {}
