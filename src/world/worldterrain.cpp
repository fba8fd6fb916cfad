#include "world/worldterrain.h"

// STAND-IN: the world-terrain loader replaces these; until then no world has
// cube terrain, immediate stacks or lightmaps.
void World_UnloadTerrain(World* /*world*/) {}
// STAND-IN: the world-terrain loader replaces this; there are no stacks yet.
void World_ClearImmediateStackItems() {}
// STAND-IN: the world-terrain loader replaces this; there are no slots yet.
void World_ClearTerrainLightmapSlots() {}
