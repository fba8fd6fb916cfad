/*
 * Loads and serves one world's terrain. Loading reads the texture set, a generated palette and
 * optional lightmap tiles, then the material and height bitmap tables and the cube mesh and tree
 * files, checking each file before storing any pointer into it. A definitions script then fills
 * the material and tile-map tables through two callbacks that are registered only while it runs.
 * Queries descend the cube tree of fixed-size records from a root of half-size 2^30 toward an
 * integer point, then test the point against the leaf's small triangle mesh, which is lifted by
 * the current height patch, to tell inside from outside. The immediate stack items, their saved
 * copy and the lightmap slots live at module level and are shared across loads; unloading gives
 * everything back and clears the world's pointers.
 */
#include "world/worldterrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "environment/heightmap.h"
#include "environment/texturemodifier.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "presentation/drawterrainmesh.h"
#include "presentation/qcube.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/world.h"

// Current stack items. HeightOffset reads biHeightMap from here as a 1-based index, where 0 means
// no patch; traversal clears it and the Save/Load pair copies it.
WorldImmediateStackItems World_tImmediateStackItems = {};
// When nonzero, World_GetTextureModifiedMaterial neither clears the stack items nor fires its
// event, and uses the texture-modifier stack as it already stands; unloading resets it to 0.
int32_t World_isImmediateRunOnCollision = 0;

namespace {

constexpr char kCreateMaterial[] = "CreateTerrainMaterial";
constexpr char kCreateTileMap[] = "CreateTerrainTileMap";
// The arguments are the id, seven values per group and one trailing value, which is read into
// nLast.
constexpr int32_t kMaterialArgs = 2 + 7 * WORLD_TERRAIN_MATERIAL_GROUPS;  // 226
constexpr int32_t kTileMapArgs = 1 + WORLD_TERRAIN_TILE_MAP_SIZE;  // 65
// The root's nSize and the XOR mask that turns signed coordinates into descent bits.
constexpr uint32_t kRootSize = 0x40000000;
constexpr int32_t kRootLevel = 30;
// A modifier's bitmap is 1 bit per texel, so its bilinear sample lies in 0 to 1. A point a third
// of the way from a set texel to a clear one samples 0.667 and paints.
constexpr double kTexturedMaterial = 0.3;  // a texture modifier's sample that paints

// Stored child positions by orientation and spatial index (y bit x 2 + x bit).
constexpr uint8_t kChildTable[8][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2},
                                       {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3}};

// State kept outside the per-world block: one saved copy of the stack items and one set of
// lightmap texture slots for the whole program.
struct WorldTerrainModule {
    WorldImmediateStackItems tSaved{};
    WorldTerrainLightmapSlot atLightmap[WORLD_TERRAIN_LIGHTMAP_SLOTS]{};
};
WorldTerrainModule WorldTerrain_t;

// Little-endian readers for the file formats; S16 reinterprets the 16-bit value as signed, so mesh
// offsets can be negative.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Returns the block even when the terrain is only partly loaded; World_GetTerrain adds the loaded
// check.
WorldTerrain* TerrainOf(World* world) { return world ? static_cast<WorldTerrain*>(world->ptTerrainResource) : nullptr; }

// Bytes of a bitmap of side n.
uint64_t BitmapBytes(uint32_t n, int32_t isHeight) {
    // Height bitmaps hold (n+1)^2 one-byte samples, a vertex grid, and material bitmaps hold 1 bit
    // per texel. For n = 64 that is 4225 bytes and 512 bytes respectively.
    return isHeight ? (static_cast<uint64_t>(n) + 1) * (static_cast<uint64_t>(n) + 1)
                    : static_cast<uint64_t>(n) * n / 8;
}

// Callers rely on this not returning, so a file that fails its check is never stored.
[[noreturn]] void Refuse(const char* name, const char* fault) {
    LDebug_Fatal("World terrain file \"%s\": %s", name, fault);
}

// Every caller passes a buffer of WORLD_TERRAIN_NAME_SIZE + 8 bytes; snprintf truncates longer
// results.
void FileName(char* out, const char* base, const char* extension) {
    std::snprintf(out, WORLD_TERRAIN_NAME_SIZE + 8, "%s%s", base, extension);
}

// Loads a bitmap table; false (and an empty table) when it is optional and missing.
bool LoadBitmapTable(WorldBitmapTable* table, const char* name, int32_t isHeight, bool isOptional) {
    *table = WorldBitmapTable{};
    if (isOptional && !Resource_Exists(name)) return false;
    int32_t size = 0;
    auto* data = static_cast<uint8_t*>(Resource_Load(name, &size));
    // The check walks exactly the offsets the loop below takes, so every slot pointer set below
    // lies inside the file.
    if (const char* fault = World_CheckBitmapFile(data, size, isHeight)) Refuse(name, fault);
    table->ptFile = data;
    // A file shorter than the header counts as empty and its check passes. ptFile is still kept,
    // so FreeBitmapTable flushes it.
    if (size < WORLD_BITMAP_TABLE_SIZE) return true;  // empty
    uint64_t cursor = WORLD_BITMAP_TABLE_SIZE;
    for (int32_t i = 0; i < WORLD_BITMAP_SLOTS; ++i) {
        WorldBitmapSlot& slot = table->atSlot[i];
        // Slot i's side is at header byte 12i + 8. The data of all slots lies back to back after
        // the header in slot order, and slots of side 0 take no bytes: material sides 64, 0, 32
        // start at the header end, then 512 bytes later.
        const uint32_t n = U32(data + 12 * i + 8);
        // Marks the data as part of the loaded file, so neither FreeBitmapTable nor
        // World_FreeBitmapSlot frees it separately.
        slot.isResource = 1;
        slot.isEdit = 0;
        slot.nSize = static_cast<int32_t>(n);
        if (n) {
            slot.pbData = data + cursor;
            cursor += BitmapBytes(n, isHeight);
        }
    }
    return true;
}

void FreeBitmapTable(WorldBitmapTable* table) {
    // Only slot data allocated apart from the file is freed here; the file itself is flushed once.
    for (WorldBitmapSlot& slot : table->atSlot)
        if (slot.pbData && !slot.isResource) Mem_DeAllocFn(slot.pbData);
    if (table->ptFile) Resource_Flush(table->ptFile);
    *table = WorldBitmapTable{};
}

// ---- The definitions script ----

WorldTerrain* ScriptTerrain(ScriptContext context) { return reinterpret_cast<WorldTerrain*>(context); }

// Script callback whose context is the WorldTerrain that RunDefinitions registered. A call with
// the wrong argument count is silently ignored, and every path returns the same zero value.
ScriptValue CreateTerrainMaterial(ScriptContext context, ScriptArgs* args) {
    WorldTerrain* t = ScriptTerrain(context);
    if (!t || Script_GetNumArguments(args) != kMaterialArgs) return ScriptValue{0, 0.0, ""};
    const int32_t id = Script_EvalArgInt(args, 0);
    if (id < 0 || id >= WORLD_TERRAIN_MATERIALS) {
        LDebug_Warning("%s: terrain material %d is outside 0 to %d; skipped.", kCreateMaterial, id,
                       WORLD_TERRAIN_MATERIALS - 1);
        return ScriptValue{0, 0.0, ""};
    }
    WorldTerrainMaterial& m = t->atMaterial[id];
    for (int32_t g = 0; g < WORLD_TERRAIN_MATERIAL_GROUPS; ++g) {
        // Group g reads arguments 1 + 7g to 7 + 7g; group 0 reads arguments 1 to 7, group 1 reads
        // 8 to 14.
        const int32_t a = 1 + 7 * g;
        WorldTerrainMaterialGroup& group = m.atGroup[g];
        group.nA = Script_EvalArgInt(args, a);
        group.nB = Script_EvalArgInt(args, a + 1);
        group.fC = static_cast<float>(Script_EvalArgFloat(args, a + 2));
        group.fD = static_cast<float>(Script_EvalArgFloat(args, a + 3));
        // The fifth and seventh values of each group are stored halved.
        group.fHalfE = static_cast<float>(Script_EvalArgFloat(args, a + 4) * 0.5);
        group.nF = Script_EvalArgInt(args, a + 5);
        group.fHalfG = static_cast<float>(Script_EvalArgFloat(args, a + 6) * 0.5);
    }
    m.nLast = Script_EvalArgInt(args, kMaterialArgs - 1);
    return ScriptValue{0, 0.0, ""};
}

// Script callback taking the tile map id and then WORLD_TERRAIN_TILE_MAP_SIZE entries; other
// counts and out-of-range ids change nothing.
ScriptValue CreateTerrainTileMap(ScriptContext context, ScriptArgs* args) {
    WorldTerrain* t = ScriptTerrain(context);
    if (!t || Script_GetNumArguments(args) != kTileMapArgs) return ScriptValue{0, 0.0, ""};
    const int32_t id = Script_EvalArgInt(args, 0);
    if (id < 0 || id >= WORLD_TERRAIN_TILE_MAPS) {
        LDebug_Warning("%s: tile map %d is outside 0 to %d; skipped.", kCreateTileMap, id,
                       WORLD_TERRAIN_TILE_MAPS - 1);
        return ScriptValue{0, 0.0, ""};
    }
    for (int32_t i = 0; i < WORLD_TERRAIN_TILE_MAP_SIZE; ++i) t->aanTileMap[id][i] = Script_EvalArgInt(args, 1 + i);
    return ScriptValue{0, 0.0, ""};
}

// The two names exist only while this terrain's definitions run, and they are removed after it. If
// Script_New yields nothing, the tables keep what they held; they were zeroed when the block was
// created.
void RunDefinitions(WorldTerrain* t, const char* name) {
    const auto context = reinterpret_cast<ScriptContext>(t);
    Script_RegisterFunction(kCreateMaterial, CreateTerrainMaterial, context, kMaterialArgs);
    Script_RegisterFunction(kCreateTileMap, CreateTerrainTileMap, context, kTileMapArgs);
    if (Script* script = Script_New(name)) {
        Script_Execute(script);
        Script_Delete(script);
    }
    Script_RemoveSymbol(kCreateMaterial);
    Script_RemoveSymbol(kCreateTileMap);
}

// ---- Lightmaps ----

// Walks the tiles of a ".lmp": for each, its slot, size and texels. Stops at
// the first tile that does not fit in the file.
template <class Fn>
void ForEachLightmapTile(const uint8_t* data, int64_t size, Fn fn) {
    // Each tile is a 4-byte side s followed by s*s texel bytes, and at most
    // WORLD_TERRAIN_LIGHTMAP_SLOTS tiles are read. Tile i always goes to slot i, including tiles
    // of side 0.
    int64_t at = 0;
    for (int32_t i = 0; i < WORLD_TERRAIN_LIGHTMAP_SLOTS && at + 4 <= size; ++i) {
        const uint32_t s = U32(data + at);
        at += 4;
        const uint64_t bytes = static_cast<uint64_t>(s) * s;
        // The comparison is unsigned 64-bit, so a huge side cannot wrap. A tile that runs short
        // ends the walk, and earlier tiles have already been handed over.
        if (bytes > static_cast<uint64_t>(size - at)) break;
        fn(i, static_cast<int32_t>(s), data + at);
        at += static_cast<int64_t>(bytes);
    }
}

// ---- Descent ----

void IntegerPoint(const World* world, const Real64x3* point, int32_t out[3]) {
    // Floors each coordinate, so x = -0.5 becomes -1, then adds the world origin in unsigned
    // arithmetic so that wrapping is defined.
    const double c[3] = {point->x, point->y, point->z};
    for (int32_t a = 0; a < 3; ++a) {
        const double f = std::floor(c[a]);
        const int32_t v = World_GetInt32FromReal64(f);
        out[a] = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(world->anOrigin[a]));
    }
}

// Descends from the state toward the (XOR-ed) point, at most `levels` levels.
int32_t Descend(WorldCubeDescent* d, const uint32_t q[3], int32_t levels) {
    int32_t n = 0;
    while (n < levels && d->nLevel >= 0 && d->ptRecord) {
        const int32_t level = d->nLevel;
        const int32_t spatial = static_cast<int32_t>(((q[1] >> level) & 1) * 2 + ((q[0] >> level) & 1));
        const int32_t stored = World_GetStoredChildIndex(d->nOrientation, spatial + 4 * static_cast<int32_t>((q[2] >> level) & 1));
        const uint8_t* record = d->ptRecord;
        if (!((record[24] >> stored) & 1)) break;
        const uint16_t child = U16(record + 2 * stored);
        // Halving first makes the centre move by a quarter of the parent's side: from the root,
        // nSize becomes 2^29 and the centre moves by ±2^29.
        d->nSize >>= 1;
        for (int32_t a = 0; a < 3; ++a) {
            const int32_t delta = static_cast<int32_t>(d->nSize);
            d->anCentre[a] += ((q[a] >> level) & 1) ? delta : -delta;
        }
        d->nOrientation = World_CombineOrientation(d->nOrientation, record[16 + stored]);
        --d->nLevel;
        // Child numbers index from the tree's start; the check keeps them in 1 to records - 1.
        d->ptRecord = d->ptBase + WORLD_CUBE_RECORD_SIZE * static_cast<size_t>(child);
        ++n;
    }
    return n;
}

void XorPoint(const int32_t p[3], uint32_t q[3]) {
    // Flipping bit 30 makes that bit 1 exactly for p >= 0 within -2^30 to 2^30. For p = 0 it picks
    // the upper half; for p = -1 it picks the lower half, and the ones in bits 29 to 0 then keep
    // it in the top sub-cubes.
    for (int32_t a = 0; a < 3; ++a) q[a] = static_cast<uint32_t>(p[a]) ^ kRootSize;
}

// ---- The point test ----

using Vec = Real64x3;
Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The current height patch's offset at a world point, in world units.
double HeightOffset(double x, double y) {
    // A 1-based render item index; 0 or below means no height patch applies.
    const int32_t current = World_tImmediateStackItems.biHeightMap;
    if (current <= 0) return 0.0;
    const WorldPatchRenderItem* item = HeightMap_GetRenderItem(current - 1);
    // Only row shifts 0 to 5 are accepted, giving patches of 8 to 256 cells per side.
    if (!item || !item->pbBitmap || item->nRowShift < 0 || item->nRowShift > 5) return 0.0;
    // A row shift of 2 gives 32 cells, stored as a 33 x 33 grid of signed bytes.
    const int32_t side = 1 << (item->nRowShift + 3);
    // Points outside the patch are clamped onto its border. Capping i at side - 1 keeps i + 1
    // inside the grid; at the far edge fu becomes 1 and the last column is used.
    const double u = std::clamp((x - item->fMinX) * item->fScale, 0.0, static_cast<double>(side));
    const double v = std::clamp((y - item->fMinY) * item->fScale, 0.0, static_cast<double>(side));
    const int32_t i = std::min(static_cast<int32_t>(u), side - 1), j = std::min(static_cast<int32_t>(v), side - 1);
    const double fu = u - i, fv = v - j;
    const auto* grid = reinterpret_cast<const int8_t*>(item->pbBitmap);
    auto h = [&](int32_t a, int32_t b) { return static_cast<double>(grid[b * (side + 1) + a]); };
    const double height = (h(i, j) * (1 - fu) + h(i + 1, j) * fu) * (1 - fv) +
                          (h(i, j + 1) * (1 - fu) + h(i + 1, j + 1) * fu) * fv;
    // Samples are centred on 64 at 256 units a step: a bilinear height of 66 gives +512, and 60
    // gives -1024.
    return (height - 64.0) * 256.0;
}

// The texture set and the palette, given back so that map changes hold no
// palette slot of an earlier terrain.
void ReleaseTextures(WorldTerrain* t) {
    // Called before every texture load and on unload, so a reload releases the earlier set and
    // palette first.
    MultiTex_Delete(t->ptMultiTexture);
    t->ptMultiTexture = nullptr;
    Palette_DeAlloc(&t->tPalette);
}

}  // namespace

// ---- Loading ----

void World_LoadTerrainTextureData(World* world, const char* name) {
    // The first call creates a zeroed terrain block; later calls reuse it and only replace its
    // textures.
    if (!world || !name) return;
    if (!world->ptTerrainResource) {
        auto* t = static_cast<WorldTerrain*>(Mem_AllocFn(sizeof(WorldTerrain), alignof(WorldTerrain)));
        std::memset(t, 0, sizeof *t);
        t->tPalette = Palette{-1, 0, nullptr};
        world->ptTerrainResource = t;
    }
    WorldTerrain* t = TerrainOf(world);
    std::snprintf(t->zName, sizeof t->zName, "%s", name);
    char file[WORLD_TERRAIN_NAME_SIZE + 8];
    FileName(file, name, ".tex");
    ReleaseTextures(t);
    // Texture unit 0 takes the set, unit 1 the lightmaps, where there are two.
    const bool units = Texture_GetTMUs() > 1;
    if (units) Texture_SetActiveTMU(0);
    t->ptMultiTexture = MultiTex_Load(file);
    // Entry i is the word i x 65536: red i, blue and green 0.
    uint8_t colours[256 * 4] = {};
    for (int32_t i = 0; i < 256; ++i) colours[4 * i + 2] = static_cast<uint8_t>(i);
    Palette_Alloc(&t->tPalette, colours, 1);
    FileName(file, name, ".lmp");
    t->zLightmapName[0] = 0;
    // Lightmaps are read only when the application enables them and the file exists. zLightmapName
    // records the file so that World_ReloadTerrainLightmaps can read it again.
    if (AppContext_IsTerrainLightmapsUsed() && Resource_Exists(file)) {
        std::snprintf(t->zLightmapName, sizeof t->zLightmapName, "%s", file);
        if (units) Texture_SetActiveTMU(1);
        int32_t size = 0;
        auto* data = static_cast<const uint8_t*>(Resource_Load(file, &size));
        ForEachLightmapTile(data, size, [&](int32_t i, int32_t s, const uint8_t* texels) {
            // A tile of side 0 leaves its slot as it was. A loaded slot's texture is freed before
            // the new one is made, so repeated loads do not pile up textures.
            if (!s) return;
            WorldTerrainLightmapSlot& slot = WorldTerrain_t.atLightmap[i];
            if (slot.isLoaded) Texture_Free(&slot.tTexture);
            Texture_AllocAndDownload(&slot.tTexture, &t->tPalette, s, s, s, TEXTURE_FORMAT_INDEXED8, 0,
                                     TEXTURE_FLAG_LIGHTMAP, texels);
            slot.nSize = s;
            slot.isLoaded = 1;
        });
        // The file data is flushed once every tile has been downloaded.
        Resource_Flush(const_cast<uint8_t*>(data));
    }
    // Resets the active unit only when the units were switched above.
    if (units) Texture_SetActiveTMU(-1);
}

// The steps run in this order: the texture data if there is no block yet, the hash cube data, the
// required material bitmaps and optional heights, the cube files checked as a pair, the
// definitions script, and the tree pointer last.
void World_LoadTerrain(World* world, const char* name) {
    if (!world || !name) return;
    if (!world->ptTerrainResource) World_LoadTerrainTextureData(world, name);
    WorldTerrain* t = TerrainOf(world);
    QCube_AllocHashCubeData();
    char file[WORLD_TERRAIN_NAME_SIZE + 8];
    FileName(file, name, ".bit");
    // The material bitmaps are not optional: any file whose check fails stops the program through
    // Refuse.
    LoadBitmapTable(&t->tMaterialBitmaps, file, 0, false);
    FileName(file, name, ".hmp");
    // The flag records whether the optional height file was present.
    t->isHeightBitmaps = LoadBitmapTable(&t->tHeightBitmaps, file, 1, true) ? 1 : 0;
    char meshName[WORLD_TERRAIN_NAME_SIZE + 8], treeName[WORLD_TERRAIN_NAME_SIZE + 8];
    FileName(meshName, name, ".cmd");
    FileName(treeName, name, ".ctr");
    int32_t meshSize = 0, treeSize = 0;
    auto* meshes = static_cast<const uint8_t*>(Resource_Load(meshName, &meshSize));
    auto* tree = static_cast<const uint8_t*>(Resource_Load(treeName, &treeSize));
    // Tree and meshes are checked together before any pointer is stored, because records name mesh
    // offsets.
    if (const char* fault = World_CheckCubeFiles(tree, treeSize, meshes, meshSize)) Refuse(treeName, fault);
    t->pbCubeMesh = meshes;
    t->nCubeMeshSize = meshSize;
    t->pbCubeTree = tree;
    // Records are counted by whole size; the check has already required a multiple of the record
    // size.
    t->nCubeRecords = treeSize / WORLD_CUBE_RECORD_SIZE;
    world->ptCubeMesh = const_cast<uint8_t*>(meshes);
    FileName(file, name, ".qsc");
    RunDefinitions(t, file);
    // The tree is read last: a query asks for terrain only once the whole set is in.
    world->ptCubeTree = const_cast<uint8_t*>(tree);
    // Clears the tile and terrain maps and marks lighting stale, so the next
    // World_CalculateLightning recomputes it.
    std::memset(t->aabTile, 0, sizeof t->aabTile);
    std::memset(t->abTerrainMap, 0, sizeof t->abTerrainMap);
    t->isLightingStale = 1;
}

// Releases everything in the reverse order of loading; the hash cube data is freed only when a
// tree was loaded.
void World_UnloadTerrain(World* world) {
    WorldTerrain* t = TerrainOf(world);
    if (!t) return;
    ReleaseTextures(t);
    FreeBitmapTable(&t->tMaterialBitmaps);
    FreeBitmapTable(&t->tHeightBitmaps);
    if (t->pbCubeMesh) Resource_Flush(const_cast<uint8_t*>(t->pbCubeMesh));
    if (t->pbCubeTree) {
        Resource_Flush(const_cast<uint8_t*>(t->pbCubeTree));
        QCube_FreeHashCubeData();
    }
    // The lightmap slots are module-wide, so unloading frees the lightmap textures for every
    // world.
    World_ClearTerrainLightmapSlots();
    World_isImmediateRunOnCollision = 0;
    Mem_DeAllocFn(t);
    // With these cleared, TerrainOf gives null and the world no longer holds the mesh or tree.
    world->ptTerrainResource = nullptr;
    world->ptCubeMesh = nullptr;
    world->ptCubeTree = nullptr;
}

// Rewrites texels only into textures the first load made at the same size; tiles of a new size, or
// for unloaded slots, are skipped. Does nothing when no lightmap file was recorded.
void World_ReloadTerrainLightmaps(World* world) {
    WorldTerrain* t = TerrainOf(world);
    if (!t || !t->zLightmapName[0] || !Resource_Exists(t->zLightmapName)) return;
    int32_t size = 0;
    auto* data = static_cast<const uint8_t*>(Resource_Load(t->zLightmapName, &size));
    ForEachLightmapTile(data, size, [&](int32_t i, int32_t s, const uint8_t* texels) {
        WorldTerrainLightmapSlot& slot = WorldTerrain_t.atLightmap[i];
        // Only into the texture the first load made, of the size it has.
        if (s && slot.isLoaded && slot.nSize == s)
            Texture_Download(&slot.tTexture, &t->tPalette, s, s, s, TEXTURE_FORMAT_INDEXED8, texels);
    });
    Resource_Flush(const_cast<uint8_t*>(data));
}

void World_InvalidateLightingTables(World* world) {
    if (WorldTerrain* t = TerrainOf(world)) t->isLightingStale = 1;
}

// Recomputes only when lighting is stale and the terrain is loaded, then clears the flag, so
// repeated calls are cheap.
void World_CalculateLightning(World* world) {
    WorldTerrain* t = TerrainOf(world);
    if (!t || !t->isLightingStale || !World_IsTerrainLoaded(world)) return;
    DrawTerrainMesh_CalculateLightning();
    t->isLightingStale = 0;
}

// Null until the terrain counts as loaded, even though the block may already exist.
WorldTerrain* World_GetTerrain(World* world) { return World_IsTerrainLoaded(world) ? TerrainOf(world) : nullptr; }

WorldBitmapTable* World_GetMaterialBitmapTable(World* world) {
    WorldTerrain* t = World_GetTerrain(world);
    return t ? &t->tMaterialBitmaps : nullptr;
}

WorldBitmapTable* World_GetHeightBitmapTable(World* world) {
    WorldTerrain* t = World_GetTerrain(world);
    return t ? &t->tHeightBitmaps : nullptr;
}

void World_FreeBitmapSlot(WorldBitmapSlot* slot) {
    if (!slot->pbData) return;
    // A render item that still names the bitmap would read freed memory.
    HeightMap_ForgetBitmap(slot->pbData);
    TextureModifier_ForgetBitmap(slot->pbData);
    if (!slot->isResource) Mem_DeAllocFn(slot->pbData);
    slot->pbData = nullptr;
}

// ---- Checks ----

const char* World_CheckBitmapFile(const void* file, int64_t size, int32_t isHeight) {
    // Walks the same header and offsets as LoadBitmapTable, so both agree on every slot.
    if (size < WORLD_BITMAP_TABLE_SIZE) return nullptr;  // counts as empty
    const auto* data = static_cast<const uint8_t*>(file);
    uint64_t cursor = WORLD_BITMAP_TABLE_SIZE;
    for (int32_t i = 0; i < WORLD_BITMAP_SLOTS; ++i) {
        const uint32_t n = U32(data + 12 * i + 8);
        if (!n) continue;
        // Material sides must be multiples of 8 so each row is whole bytes: 60 is rejected and 64
        // passes.
        if (!isHeight && n % 8) return "a bitmap's side is not a multiple of 8";
        if (n > 65536) return "a bitmap's side is too large";
        cursor += BitmapBytes(n, isHeight);
        // The cursor is tested after each slot, so a short file is caught at the first slot
        // reaching past its end.
        if (cursor > static_cast<uint64_t>(size)) return "bitmap data past the end of the file";
    }
    return nullptr;
}

namespace {

// Header fields are the triangle count at 0, the vertex-start offset at 2, and two vertex counts
// at 4 and 6, which are summed. Triangles are 4 bytes each, their first three bytes vertex
// indices; vertices are 4 bytes each.
const char* CheckMesh(const uint8_t* meshes, int64_t size, uint32_t offset) {
    if (static_cast<int64_t>(offset) + WORLD_CUBE_MESH_HEADER > size) return "a cube mesh past the end of the meshes";
    const uint8_t* m = meshes + offset;
    const int32_t triangles = S16(m), vertices = S16(m + 4) + S16(m + 6);
    // The offset is signed and can point before the mesh; the range test below catches starts
    // before the file.
    const int64_t vertexStart = static_cast<int64_t>(offset) + WORLD_CUBE_MESH_HEADER + S16(m + 2);
    if (triangles < 0 || vertices < 0) return "a cube mesh with a negative count";
    if (vertices > WORLD_CUBE_MESH_MAX_VERTICES) return "a cube mesh with more than 67 vertices";
    if (static_cast<int64_t>(offset) + WORLD_CUBE_MESH_HEADER + 4 * static_cast<int64_t>(triangles) > size)
        return "a cube mesh's triangles past the end of the meshes";
    if (vertexStart < 0 || vertexStart + 4 * static_cast<int64_t>(vertices) > size)
        return "a cube mesh's vertices outside the meshes";
    // Every index must be below the vertex count; World_GetMaterialTerrainMesh indexes its vertex
    // array with these bytes.
    for (int32_t i = 0; i < triangles; ++i)
        for (int32_t c = 0; c < 3; ++c)
            if (m[WORLD_CUBE_MESH_HEADER + 4 * i + c] >= vertices) return "a triangle names a vertex its mesh lacks";
    return nullptr;
}

}  // namespace

// Record 0 is skipped because the root is record 1. At least two records are needed, and no more
// than 65536 so a 16-bit child number reaches all of them. Each record's children must lie in 1 to
// records - 1, and its mesh, at the offset in bytes 28 to 31, must pass CheckMesh.
const char* World_CheckCubeFiles(const void* treeFile, int64_t treeSize, const void* meshFile, int64_t meshSize) {
    const auto* tree = static_cast<const uint8_t*>(treeFile);
    const auto* meshes = static_cast<const uint8_t*>(meshFile);
    if (treeSize % WORLD_CUBE_RECORD_SIZE) return "the cube tree is not a whole number of records";
    const int64_t records = treeSize / WORLD_CUBE_RECORD_SIZE;
    if (records < 2) return "the cube tree has no root";
    if (records > 65536) return "the cube tree has more records than a child number reaches";
    for (int64_t r = 1; r < records; ++r) {
        const uint8_t* record = tree + WORLD_CUBE_RECORD_SIZE * r;
        for (int32_t i = 0; i < 8; ++i) {
            if (!((record[24] >> i) & 1)) continue;
            const uint16_t child = U16(record + 2 * i);
            if (child < 1 || child >= records) return "a child past the cube tree";
        }
        if (const char* fault = CheckMesh(meshes, meshSize, U32(record + 28))) return fault;
    }
    return nullptr;
}

// ---- Immediate stacks and lightmap slots ----

void World_ClearImmediateStackItems() { World_tImmediateStackItems = WorldImmediateStackItems{}; }

// There is one saved copy, so a second save overwrites the first.
void World_SaveImmediateStackItems() { WorldTerrain_t.tSaved = World_tImmediateStackItems; }
void World_LoadImmediateStackItems() { World_tImmediateStackItems = WorldTerrain_t.tSaved; }

void World_ClearTerrainLightmapSlots() {
    // Frees every loaded lightmap texture and marks the slot unloaded; nSize is left as it was.
    for (WorldTerrainLightmapSlot& slot : WorldTerrain_t.atLightmap) {
        if (slot.isLoaded) Texture_Free(&slot.tTexture);
        slot.isLoaded = 0;
    }
}

const WorldTerrainLightmapSlot* World_GetTerrainLightmapSlot(int32_t index) {
    if (index < 0 || index >= WORLD_TERRAIN_LIGHTMAP_SLOTS) return nullptr;
    return &WorldTerrain_t.atLightmap[index];
}

// ---- Descent and the point test ----

int32_t World_GetStoredChildIndex(int32_t orientation, int32_t spatial) {
    // The orientation's low three bits pick the table row and the spatial index's low two bits the
    // column. The z bit (4) is added unchanged, so the stored child keeps its upper or lower half.
    return kChildTable[orientation & 7][spatial & 3] + (spatial & 4);
}

int32_t World_CombineOrientation(int32_t orientation, int32_t change) {
    // Mirror flags combine by XOR, and quarter turns are added unless the current orientation is
    // mirrored, where they are subtracted. Orientation 1 with change 6 gives 4 | 3 = 7;
    // orientation 5 with change 2 gives 4 | 3 = 7.
    const int32_t mirrored = (orientation ^ change) & 4;
    const int32_t turns = (orientation & 4) ? (orientation - change) & 3 : (orientation + change) & 3;
    return mirrored | turns;
}

void World_InitCubeDescent(World* world, WorldCubeDescent* descent) {
    const WorldTerrain* t = World_GetTerrain(world);
    const uint8_t* base = t ? t->pbCubeTree : nullptr;
    *descent = WorldCubeDescent{world, kRootSize, kRootLevel, 0, base ? base + WORLD_CUBE_RECORD_SIZE : nullptr, base,
                                {0, 0, 0}};
}

int32_t World_TraverseWorldCubeTowardsPoint(World* world, WorldCubeDescent* descent, const Real64x3* point,
                                            int32_t levels) {
    // The stack items are cleared even when the descent is then refused.
    World_ClearImmediateStackItems();
    if (!world || !descent->ptRecord) return 0;
    int32_t p[3];
    uint32_t q[3];
    IntegerPoint(world, point, p);
    XorPoint(p, q);
    return Descend(descent, q, levels);
}

// Works on a copy, so the caller's descent is unchanged. Returns material id 1 when the point is
// inside the leaf mesh and id 0 otherwise, including when there is no terrain.
GameMaterial* World_GetMaterialCubeIndex(WorldCubeDescent* descent, const Real64x3* point, int32_t /*levels*/) {
    World* world = descent->ptWorld;
    const WorldTerrain* t = World_GetTerrain(world);
    if (!t || !descent->ptRecord) return World_GetMaterialFromID(world, 0);
    int32_t p[3];
    uint32_t q[3];
    IntegerPoint(world, point, p);
    XorPoint(p, q);
    WorldCubeDescent d = *descent;
    // Descends the remaining levels up to WORLD_CUBE_MAX_DEPTH, counting those the copy already
    // took.
    Descend(&d, q, WORLD_CUBE_MAX_DEPTH - (kRootLevel - d.nLevel));
    const int32_t depth = kRootLevel - d.nLevel;
    // The leaf's side is 2^(31 - depth): 2^31 at the root and 2^30 at depth 1. At depth 21 the
    // side is 1024, so p = 1500 gives lower corner 1024 and a centre of 1536 minus the origin.
    const int64_t extent = int64_t{1} << (31 - depth);
    Real64x3 centre;
    double* c[3] = {&centre.x, &centre.y, &centre.z};
    for (int32_t a = 0; a < 3; ++a) {
        const int64_t lower = static_cast<int64_t>(p[a]) & ~(extent - 1);
        *c[a] = static_cast<double>(lower + extent / 2 - world->anOrigin[a]);
    }
    int32_t inside = 0;
    // The mesh offset is read from record bytes 28 to 31, which World_CheckCubeFiles has
    // validated.
    World_GetMaterialTerrainMesh(t->pbCubeMesh + U32(d.ptRecord + 28), &centre, point, depth, &inside,
                                 d.nOrientation);
    return World_GetMaterialFromID(world, inside ? 1 : 0);
}

int32_t World_GetMaterialTerrainMesh(const uint8_t* mesh, const Real64x3* centre, const Real64x3* point, int32_t depth,
                                     int32_t* result, int32_t orientation) {
    *result = 0;
    const int32_t triangles = S16(mesh);
    const int32_t vertices = std::min(S16(mesh + 4) + S16(mesh + 6), WORLD_CUBE_MESH_MAX_VERTICES);
    if (triangles <= 0 || vertices <= 0) return 0;
    const uint8_t* vertexData = mesh + WORLD_CUBE_MESH_HEADER + S16(mesh + 2);
    // Vertex coordinates are 6-bit grid values with 24 as zero and u as one step. At depth 20,
    // kRootSize >> 20 is 1024, so 24 steps make 1024, the leaf's half-side.
    const double u = static_cast<double>(kRootSize >> std::clamp(depth, 0, 30)) / 24.0;
    const bool isMirrored = orientation & 4;
    Vec v[WORLD_CUBE_MESH_MAX_VERTICES];
    for (int32_t i = 0; i < vertices; ++i) {
        const uint32_t word = U16(vertexData + 4 * i) | static_cast<uint32_t>(U16(vertexData + 4 * i + 2)) << 16;
        double x = (static_cast<double>(word >> 26 & 63) - 24.0) * u;
        double y = (static_cast<double>(word >> 20 & 63) - 24.0) * u;
        const double z = (static_cast<double>(word >> 14 & 63) - 24.0) * u;
        // Mirroring flips x before the quarter turns are applied, matching
        // World_CombineOrientation.
        if (isMirrored) x = -x;
        switch (orientation & 3) {
        case 1: std::swap(x, y), x = -x; break;
        case 2: x = -x, y = -y; break;
        case 3: std::swap(x, y), y = -y; break;
        default: break;
        }
        v[i] = Vec{x + centre->x, y + centre->y, z + centre->z};
        // Vertices are lifted by the current height patch at their own x and y, so the test
        // follows the deformed ground.
        v[i].z += HeightOffset(v[i].x, v[i].y);
    }
    const uint8_t* tri = mesh + WORLD_CUBE_MESH_HEADER;
    const Vec P{point->x, point->y, point->z};
    // The ray runs from the point toward the first triangle's centroid. The nearest face it
    // crosses decides inside or outside.
    const Vec a0 = v[tri[0]], b0 = v[tri[1]], c0 = v[tri[2]];
    const Vec R{(a0.x + b0.x + c0.x) / 3.0, (a0.y + b0.y + c0.y) / 3.0, (a0.z + b0.z + c0.z) / 3.0};
    const Vec ray = Sub(R, P);
    // The start value exceeds any squared distance inside the cube range.
    double best = 4611686018427387904.0;  // 2^62
    Vec bestNormal{0, 0, 0}, bestOffset{0, 0, 0};
    bool isFound = false;
    for (int32_t i = 0; i < triangles; ++i) {
        const Vec& a = v[tri[4 * i]];
        const Vec& b = v[tri[4 * i + 1]];
        const Vec& c = v[tri[4 * i + 2]];
        Vec n = Cross(Sub(b, a), Sub(c, a));
        const double length = std::sqrt(Real64x3_DotProduct(&n, &n));
        // Degenerate triangles are skipped, and so are NaN lengths, which fail the comparison.
        if (!(length > 0.0)) continue;
        n = Vec{n.x / length, n.y / length, n.z / length};
        const double along = Real64x3_DotProduct(&n, &ray);
        // Faces parallel to the ray are skipped.
        if (along == 0.0) continue;
        const Vec toA = Sub(a, P);
        const double s = Real64x3_DotProduct(&n, &toA) / along;
        // Crossings behind the point (s < 0) are skipped.
        if (!(s >= 0.0)) continue;
        const Vec Q{P.x + ray.x * s, P.y + ray.y * s, P.z + ray.z * s};
        // Inside when Q lies on the inner side of all three edges.
        const auto isOutside = [&](const Vec& from, const Vec& to) {
            const Vec side = Cross(Sub(to, from), Sub(Q, from));
            return Real64x3_DotProduct(&side, &n) < 0.0;
        };
        if (isOutside(a, b) || isOutside(b, c) || isOutside(c, a)) continue;
        const Vec offset = Sub(Q, P);
        const double d2 = Real64x3_DotProduct(&offset, &offset);
        if (d2 < best) {
            best = d2;
            bestNormal = n;
            bestOffset = offset;
            isFound = true;
        }
    }
    *result = isFound && Real64x3_DotProduct(&bestNormal, &bestOffset) * (isMirrored ? -1.0 : 1.0) > 0.0 ? 1 : 0;
    return *result;
}

// Unless an immediate run is active, this clears the stack and fires the ground-material event at
// the point so handlers can push texture modifiers. The stack is walked from top to bottom, and
// the first modifier whose sample reaches kTexturedMaterial picks the material.
uint8_t World_GetTextureModifiedMaterial(World* world, const Real64x3* point) {
    WorldTerrain* t = World_GetTerrain(world);
    if (!t) return 0;
    if (!World_isImmediateRunOnCollision) {
        World_ClearImmediateStackItems();
        World_TriggerQTaskEventXyz(world, QTASK_EVENT_MODIFY_GROUND_MATERIAL, nullptr, point, 0x20000000);
    }
    int32_t material = -1;  // none: the ground's own, material 0
    for (int32_t k = TextureModifier_GetStackDepth() - 1; k >= 0 && material < 0; --k) {
        const WorldPatchRenderItem* item = TextureModifier_GetRenderItem(TextureModifier_GetStackItem(k));
        if (!item || !item->pbBitmap || item->nRowShift < 0 || item->nRowShift > 5) continue;
        const int32_t side = 1 << (item->nRowShift + 3);
        const double fx = (point->x - item->fMinX) * item->fScale, fy = (point->y - item->fMinY) * item->fScale;
        // Unlike HeightOffset, points outside a modifier's patch skip it rather than clamping onto
        // its border.
        if (!(fx >= 0.0 && fy >= 0.0 && fx < side && fy < side)) continue;
        const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fy);
        // Neighbours are clamped at the last texel, so the far edge repeats it.
        const int32_t i1 = std::min(i + 1, side - 1), j1 = std::min(j + 1, side - 1);
        auto bit = [&](int32_t x, int32_t y) {
            // Bit x % 8 of byte y * (side / 8) + x / 8, least significant bit first.
            return static_cast<double>((item->pbBitmap[y * (side / 8) + x / 8] >> (x % 8)) & 1);
        };
        const double du = fx - i, dv = fy - j;
        const double sample = (bit(i, j) * (1 - du) + bit(i1, j) * du) * (1 - dv) + (bit(i, j1) * (1 - du) + bit(i1, j1) * du) * dv;
        if (sample >= kTexturedMaterial) material = item->nMaterialIndex;
    }
    if (!World_isImmediateRunOnCollision) World_ClearImmediateStackItems();
    // An out-of-range or missing index falls back to terrain material 0.
    if (material < 0 || material >= WORLD_TERRAIN_MATERIALS) material = 0;
    // The first byte of that terrain material's record.
    return static_cast<uint8_t>(static_cast<uint32_t>(t->atMaterial[material].atGroup[0].nA) & 0xFF);
}
