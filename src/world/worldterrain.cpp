#include "world/worldterrain.h"

// STAND-IN: the world-terrain loader replaces these; until then no world has
// cube terrain, immediate stacks or lightmaps.
void World_UnloadTerrain(World* /*world*/) {}
// STAND-IN: the world-terrain loader replaces this; there are no stacks yet.
void World_ClearImmediateStackItems() {}
// STAND-IN: the world-terrain loader replaces this; there are no slots yet.
void World_ClearTerrainLightmapSlots() {}
// STAND-IN: the cube terrain replaces these; no world has one yet, so no
// descent goes anywhere and no point is inside.
void World_InitCubeDescent(World* world, WorldCubeDescent* descent) {
    *descent = WorldCubeDescent{world, 0x40000000, 30, 0, nullptr, nullptr, {0, 0, 0}};
}
// STAND-IN: the cube terrain replaces this; there is nothing to descend.
int32_t World_TraverseWorldCubeTowardsPoint(World* /*world*/, WorldCubeDescent* /*descent*/,
                                            const Real64x3* /*point*/, int32_t /*levels*/) {
    return 0;
}
// STAND-IN: the cube terrain replaces this; no material without one.
GameMaterial* World_GetMaterialCubeIndex(WorldCubeDescent* /*descent*/, const Real64x3* /*point*/,
                                         int32_t /*levels*/) {
    return nullptr;
}
