// The world's cube terrain: its files (material and height bitmaps, the cube
// tree and its meshes, the definitions script, textures and lightmaps), the
// descent of the tree toward a point and the point test of a cube's mesh,
// which answer the material query; the terrain patches' immediate stacks.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "presentation/palette.h"
#include "presentation/texture.h"

struct GameMaterial;
struct World;

constexpr int32_t WORLD_BITMAP_SLOTS = 256;
constexpr int32_t WORLD_BITMAP_TABLE_SIZE = 3072;  // 256 records of 12 bytes
constexpr int32_t WORLD_CUBE_RECORD_SIZE = 32;
constexpr int32_t WORLD_CUBE_MESH_HEADER = 8;
constexpr int32_t WORLD_CUBE_MESH_MAX_VERTICES = 67;
constexpr int32_t WORLD_CUBE_MAX_DEPTH = 16;  // levels below the root a material query descends
constexpr int32_t WORLD_TERRAIN_LIGHTMAP_SLOTS = 2048;
constexpr int32_t WORLD_TERRAIN_MATERIALS = 32;
constexpr int32_t WORLD_TERRAIN_MATERIAL_GROUPS = 32;
constexpr int32_t WORLD_TERRAIN_TILE_MAPS = 16;
constexpr int32_t WORLD_TERRAIN_TILE_MAP_SIZE = 64;
constexpr int32_t WORLD_TERRAIN_NAME_SIZE = 256;
constexpr int32_t WORLD_TERRAIN_TILES = 256;
constexpr int32_t WORLD_TERRAIN_MAP_SIZE = 256 * 256;

// One slot of a bitmap table (material bitmaps: S x S bits; height bitmaps:
// (S + 1)^2 signed bytes). Data inside a loaded file is never written or
// freed; data a patch allocated is owned by the table.
struct WorldBitmapSlot {
    uint8_t* pbData;  // null: empty
    uint8_t isEdit;
    int32_t nSize;  // S; 0 for an empty slot on file
    uint8_t isResource;  // the data lies in the loaded file
};

struct WorldBitmapTable {
    WorldBitmapSlot atSlot[WORLD_BITMAP_SLOTS];
    void* ptFile;  // the loaded file, or null
};

// One group of "CreateTerrainMaterial"'s values, as the renderer keeps them.
struct WorldTerrainMaterialGroup {
    int32_t nA, nB;
    float fC, fD, fHalfE;
    int32_t nF;
    float fHalfG;
};
struct WorldTerrainMaterial {
    WorldTerrainMaterialGroup atGroup[WORLD_TERRAIN_MATERIAL_GROUPS];
    int32_t nLast;
};

struct WorldTerrainLightmapSlot {
    int32_t nSize;
    int32_t isLoaded;
    Texture tTexture;
};

// What a world keeps of its cube terrain while it is loaded.
struct WorldTerrain {
    char zName[WORLD_TERRAIN_NAME_SIZE];
    char zLightmapName[WORLD_TERRAIN_NAME_SIZE + 8];  // empty: no lightmaps
    WorldBitmapTable tMaterialBitmaps;
    WorldBitmapTable tHeightBitmaps;
    int32_t isHeightBitmaps;  // the ".hmp" was there
    const uint8_t* pbCubeMesh;
    int32_t nCubeMeshSize;
    const uint8_t* pbCubeTree;
    int32_t nCubeRecords;
    uint8_t aabTile[WORLD_TERRAIN_TILES][16];
    uint8_t abTerrainMap[WORLD_TERRAIN_MAP_SIZE];
    int32_t isLightingStale;
    WorldTerrainMaterial atMaterial[WORLD_TERRAIN_MATERIALS];
    int32_t aanTileMap[WORLD_TERRAIN_TILE_MAPS][WORLD_TERRAIN_TILE_MAP_SIZE];
    MultiTex* ptMultiTexture;  // the ".tex" texture set; null: none
    Palette tPalette;  // the lightmaps' palette
};

// Where a terrain patch's bitmap lies: cell coordinates of a world point are
// ((x - fMinX) x fScale, (y - fMinY) x fScale); rows of the bitmap follow
// from nRowShift (side S = 2^(nRowShift + 3)).
struct WorldPatchRenderItem {
    int32_t nMaterialIndex;
    int32_t nScaleShift;
    int32_t nRowShift;
    float fScale;
    double fMinX, fMinY;
    const uint8_t* pbBitmap;  // null: none
};

// The immediate stacks of the terrain patches: their depths and the current
// height bitmap (render index + 1, 0 none) and texture modifiers (four
// bytes, the innermost in the lowest).
struct WorldImmediateStackItems {
    int32_t nHeightMap;
    int32_t nLightMap;
    int32_t nTextureModifier;
    int32_t biHeightMap;
    uint32_t biTextureModifier;
};
extern WorldImmediateStackItems World_tImmediateStackItems;
// Set while a collision run has the stacks filled.
extern int32_t World_isImmediateRunOnCollision;

// Where a descent of the cube terrain toward a point has got to.
struct WorldCubeDescent {
    World* ptWorld;
    uint32_t nSize;  // half extent, from 2^30
    int32_t nLevel;  // from 30
    int32_t nOrientation;  // 0..7: bit 2 mirrored, bits 0-1 quarter turns
    const uint8_t* ptRecord;  // from the root record
    const uint8_t* ptBase;  // the cube tree
    int32_t anCentre[3];
};

// Remembers the name; loads ".tex" as the terrain's texture set (a missing,
// foreign or broken one is fatal naming it), allocates the lightmaps' palette
// and, with terrain lightmaps on, loads ".lmp" through it.
void World_LoadTerrainTextureData(World* world, const char* name);
// Loads ".bit", ".hmp", ".cmd", ".ctr" and runs ".qsc". A file that does
// not hold what it says is fatal, naming it.
void World_LoadTerrain(World* world, const char* name);
void World_UnloadTerrain(World* world);
void World_ReloadTerrainLightmaps(World* world);
void World_InvalidateLightingTables(World* world);
void World_CalculateLightning(World* world);
// The loaded cube terrain, or null.
WorldTerrain* World_GetTerrain(World* world);
// The bitmap tables of the loaded cube terrain, or null.
WorldBitmapTable* World_GetMaterialBitmapTable(World* world);
WorldBitmapTable* World_GetHeightBitmapTable(World* world);
// Gives a slot's owned bitmap back and empties the slot (a bitmap inside the
// loaded file is left alone). The slot keeps its size.
void World_FreeBitmapSlot(WorldBitmapSlot* slot);

// Empties the immediate stacks of the terrain patches.
void World_ClearImmediateStackItems();
void World_SaveImmediateStackItems();
void World_LoadImmediateStackItems();
// Clears the module-wide terrain lightmap slots.
void World_ClearTerrainLightmapSlots();
const WorldTerrainLightmapSlot* World_GetTerrainLightmapSlot(int32_t index);

// Starts a descent at the root of the world's cube terrain.
void World_InitCubeDescent(World* world, WorldCubeDescent* descent);
// Descends at most the given number of levels toward the point; returns the
// levels descended.
int32_t World_TraverseWorldCubeTowardsPoint(World* world, WorldCubeDescent* descent, const Real64x3* point,
                                            int32_t levels);
// The cube terrain's material at the point (world slot 1 inside the solid,
// slot 0 outside), continuing the descent.
GameMaterial* World_GetMaterialCubeIndex(WorldCubeDescent* descent, const Real64x3* point, int32_t levels);
// The point test of one cube's mesh: 1 when the point lies inside its solid.
int32_t World_GetMaterialTerrainMesh(const uint8_t* mesh, const Real64x3* centre, const Real64x3* point, int32_t depth,
                                     int32_t* result, int32_t orientation);
// The terrain material byte the texture modifiers give the point (0 none).
uint8_t World_GetTextureModifiedMaterial(World* world, const Real64x3* point);

// The stored child index of a spatial child (y bit x 2 + x bit, plus 4 with
// the z bit) under an orientation.
int32_t World_GetStoredChildIndex(int32_t orientation, int32_t spatial);
// The orientation after a child's orientation change.
int32_t World_CombineOrientation(int32_t orientation, int32_t change);
// Checks a file of the cube terrain: the fault, or null.
const char* World_CheckBitmapFile(const void* data, int64_t size, int32_t isHeight);
const char* World_CheckCubeFiles(const void* tree, int64_t treeSize, const void* meshes, int64_t meshSize);
