// What the height-map and texture-modifier patches of the cube terrain
// share: a patch binds one slot of one of the world's bitmap tables to one
// cube of the world's cube tree, keeps a render item saying where the bitmap
// lies, and with "MULTIPLE HEIGHT" covers with copies of itself every cube
// above and below its own that the ground passes through in its footprint.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "world/dyncubeobj.h"
#include "world/worldterrain.h"

struct World;

constexpr int32_t TERRAINPATCH_MAX = 256;
constexpr int32_t TERRAINPATCH_MIN_LEVEL = 1;
constexpr int32_t TERRAINPATCH_MAX_LEVEL = 18;
constexpr int32_t TERRAINPATCH_SEED = 420550929;

struct TerrainPatch {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    Real64x3 vPosition;  // world units
    Real64x3 vCubeMin, vCubeMax;
    int32_t nLevel;  // depth of the patch's cube in the cube tree
    int32_t nBitmapID;  // slot of the bitmap table, -1 none
    int32_t nPrevBitmapID;
    int32_t nMaterialIndex;
    int32_t nScaleShift, nRowShift;
    int32_t nSize;  // cells per side of the bitmap
    int32_t isInStack;
    int32_t nRenderIndex;  // -1 none
    uint8_t isEdit;
    uint8_t isFirstUpdate;
    uint8_t isCopy;  // made for "MULTIPLE HEIGHT"
    uint8_t isMultipleHeight;
    QTask* ptCopies;  // the plain task holding the copies, or null
};

// One of the two patch kinds: its tables and what differs.
struct TerrainPatchKind {
    QTaskType eType;
    QTask* aptPatch[TERRAINPATCH_MAX];  // by render index
    int32_t nPatches;
    WorldPatchRenderItem atRenderItem[TERRAINPATCH_MAX];
    Random tRandomState;
    int32_t isHeight;  // height bitmaps: (S + 1)^2 bytes of 64; else S x S bits of 0
    int32_t nSamples;  // footprint samples for the copies
};

inline TerrainPatch* TerrainPatch_Get(QTask* task) { return reinterpret_cast<TerrainPatch*>(task); }

// 256 above 255, 128 above 127, ..., else 8.
int32_t TerrainPatch_SnapSize(int32_t size);
// The defaults every patch starts with; the kind's own follow.
void TerrainPatch_Create(TerrainPatchKind* kind, QTask* task);
// The kind's random state back at its fixed seed.
void TerrainPatch_SeedKind(TerrainPatchKind* kind);
// A fresh kind: no type or patches yet, the bitmap sort and footprint samples
// given, the random state seeded.
void TerrainPatch_InitKind(TerrainPatchKind* kind, int32_t isHeight, int32_t samples);
// The update of a patch (nothing while the world has no cube terrain).
void TerrainPatch_Update(TerrainPatchKind* kind, QTask* task);
// Gives the render index back and leaves the cube tree; a height-map patch
// also gives its owned bitmap back.
void TerrainPatch_Delete(TerrainPatchKind* kind, QTask* task);
// A copy of the primary patch under the parent, placed at the position.
QTask* TerrainPatch_NewCopy(TerrainPatchKind* kind, QTask* parent, QTask* primary, const Real64x3* position);
// Render items that name the bitmap lose it (it is being freed).
void TerrainPatch_ForgetBitmap(TerrainPatchKind* kind, const uint8_t* bitmap);
// Writes the world's bitmap table of the kind to the terrain's file name with
// the extension; false when the file could not be opened.
bool TerrainPatch_SaveBitmap(TerrainPatchKind* kind, World* world, const char* extension);
// The cube of a level holding the point: its corners and centre (the
// world's origin offset applied and removed; positions converted by the
// world's clamping conversion). False, with nothing written, for a level
// outside 1 to 18.
bool TerrainPatch_SnapToCube(const World* world, const Real64x3* point, int32_t level, Real64x3* min, Real64x3* max,
                             Real64x3* centre);
// Lowest and highest ground that `samples` random points of a cube's
// footprint reach (heightfield terrain only), starting from the centre's height.
void TerrainPatch_FootprintRange(Random* random, int32_t samples, World* world, const Real64x3* centre, double half,
                                 bool isLayered, bool isMaterial, double* lowest, double* highest);
// Links no handler to the world queries and drawing events, so that a patch
// answers none of them.
void TerrainPatch_LinkNoQueries(QTaskType type);
