// The world's cube terrain and its terrain files.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct GameMaterial;
struct World;

// Where a descent of the cube terrain toward a point has got to.
struct WorldCubeDescent {
    World* ptWorld;
    uint32_t nSize;  // half extent, from 2^30
    int32_t nLevel;  // from 30
    int32_t nOrientation;  // 0..7
    const uint8_t* ptRecord;  // from the root record
    const uint8_t* ptBase;  // the cube tree
    int32_t anCentre[3];
};

void World_UnloadTerrain(World* world);
// Empties the immediate stacks of the terrain patches.
void World_ClearImmediateStackItems();
// Clears the module-wide terrain lightmap slots.
void World_ClearTerrainLightmapSlots();
// Starts a descent at the root of the world's cube terrain.
void World_InitCubeDescent(World* world, WorldCubeDescent* descent);
// Descends at most the given number of levels toward the point; returns the
// levels descended.
int32_t World_TraverseWorldCubeTowardsPoint(World* world, WorldCubeDescent* descent, const Real64x3* point,
                                            int32_t levels);
// The cube terrain's material at the point (world slot 1 inside the solid,
// slot 0 outside), continuing the descent.
GameMaterial* World_GetMaterialCubeIndex(WorldCubeDescent* descent, const Real64x3* point, int32_t levels);
