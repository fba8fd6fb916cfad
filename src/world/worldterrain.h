// The world's cube terrain and its terrain files.
#pragma once
#include <cstdint>

struct World;

void World_UnloadTerrain(World* world);
// Empties the immediate stacks of the terrain patches.
void World_ClearImmediateStackItems();
// Clears the module-wide terrain lightmap slots.
void World_ClearTerrainLightmapSlots();
