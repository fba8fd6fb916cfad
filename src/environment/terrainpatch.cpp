/*
 * Binds height-map and texture-modifier patches to one cube of the world's cube tree and one slot
 * of the kind's bitmap table. Each update probes the ground under a primary patch, snaps that
 * point to a cube of the patch's level and moves the patch there. For a primary it then settles
 * the bitmap slot and, with isMultipleHeight, rebuilds copies in every cube the ground passes
 * through. Copies share the primary's render index and take its shifts after the primary's render
 * item is filled. The kind keeps aptPatch and atRenderItem dense by render index, and Delete fills
 * a gap by moving the last entry into it.
 */
#include "environment/terrainpatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "presentation/qcube.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// The downward probe reaches 2^29 units below its start; footprint probes begin 2^28 above the
// cube centre.
constexpr double kProbeDepth = 536870912.0;  // 2^29
constexpr double kProbeAbove = 268435456.0;  // 2^28
constexpr int32_t kProbeTries = 5;
// After a hit, a layered probe restarts this far below it so that it does not find the same
// surface again.
constexpr double kLayerStep = 4096.0;
constexpr int32_t kMaxLayers = 64;  // ground layers under one sample point
constexpr uint8_t kFlatHeight = 64;
constexpr uint32_t kTerrainOnly = 0x80000000;

bool IsLevelValid(int32_t level) { return level >= TERRAINPATCH_MIN_LEVEL && level <= TERRAINPATCH_MAX_LEVEL; }

// k of a bitmap side: 7 for 256 down to 2 for 8; -1 for any other side.
int32_t SideShift(int32_t side) {
    // Example: side 64 gives countr_zero 6, so k is 5; side 8 gives 2.
    if (side < 8 || side > 256 || !std::has_single_bit(static_cast<uint32_t>(side))) return -1;
    return std::countr_zero(static_cast<uint32_t>(side)) - 1;
}

size_t BitmapBytes(const TerrainPatchKind* kind, int32_t side) {
    // Height bitmaps hold one byte per corner, (side + 1)^2; other bitmaps hold one bit per cell,
    // so side 64 takes 512 bytes.
    return kind->isHeight ? static_cast<size_t>(side + 1) * (side + 1) : static_cast<size_t>(side) * side / 8;
}

// Any old data is freed first; isResource 0 lets Delete free this bitmap later.
void FreshBitmap(const TerrainPatchKind* kind, WorldBitmapSlot* slot, int32_t side) {
    World_FreeBitmapSlot(slot);
    const size_t bytes = BitmapBytes(kind, side);
    slot->pbData = static_cast<uint8_t*>(Mem_AllocFn(bytes, MEM_DEFAULT_ALIGNMENT));
    std::memset(slot->pbData, kind->isHeight ? kFlatHeight : 0, bytes);
    slot->nSize = side;
    slot->isResource = 0;
}

WorldBitmapTable* TableOf(const TerrainPatchKind* kind, World* world) {
    return kind->isHeight ? World_GetHeightBitmapTable(world) : World_GetMaterialBitmapTable(world);
}

// Ground below a point: the first hit of up to `tries` probes (heightfield
// terrain only), or false.
bool Probe(World* world, const Real64x3& from, double* z, int32_t tries, bool isMaterial) {
    // The same probe is repeated up to `tries` times and stops at the first hit.
    TraceLinesResult result{};
    const double depth = -kProbeDepth;
    for (int32_t i = 0; i < tries; ++i) {
        result = TraceLinesResult{};
        if (isMaterial)
            World_GetNextZ(world, &result, &from, 1, &depth, QTASK_EVENT_NULL, nullptr, kTerrainOnly);
        else
            World_GetNextZNoMaterial(world, &result, &from, 1, &depth, QTASK_EVENT_NULL, nullptr, kTerrainOnly);
        if (result.ptHitObject) {
            *z = result.vHitPoint.z;
            return true;
        }
    }
    return false;
}

// Height kinds probe with World_GetNextZ, texture modifiers with World_GetNextZNoMaterial.
bool Ground(const TerrainPatchKind* kind, World* world, const Real64x3& from, double* z, int32_t tries) {
    return Probe(world, from, z, tries, kind->isHeight != 0);
}

void AddCopies(TerrainPatchKind* kind, QTask* task, World* world) {
    TerrainPatch* p = TerrainPatch_Get(task);
    const Real64x3 c = p->tDynCubeObj.tQObj.vPosition;
    // s is the cube side at the patch's level and h half of it; at level 18, s is 8192 and h is
    // 4096.
    const double s = std::ldexp(1.0, 31 - p->nLevel), h = s / 2.0;
    double lowest, highest;
    // Height maps take the topmost ground; texture modifiers every layer under a point.
    TerrainPatch_FootprintRange(&kind->tRandomState, kind->nSamples, world, &c, h, !kind->isHeight, kind->isHeight,
                                &lowest, &highest);
    auto add = [&](double z) {
        // The holder task is made only once a copy is needed; Update deletes it at the start of
        // every primary update.
        if (!p->ptCopies) p->ptCopies = QTask_NewFn(task, QTask_GetBaseQTaskType(), nullptr);
        const Real64x3 at{c.x, c.y, z};
        TerrainPatch_NewCopy(kind, p->ptCopies, task, &at);
    };
    // Example: c.z 4096 (cube 0 to 8192), lowest -10000: copies go at -4096, then at -12288, and
    // the loop stops at b = -16384.
    for (double b = c.z - h; lowest < b; b -= s) add(b - h);
    for (double t = c.z + h; highest > t; t += s) add(t + h);
}

// The patch's slot of the bitmap table: taken, kept or freed as the patch's
// bitmap id and size changed since the last update.
void UpdateBitmap(TerrainPatchKind* kind, TerrainPatch* p, WorldBitmapTable* table) {
    // The id is clamped to -1 to the last slot before it indexes the table.
    p->nBitmapID = std::clamp(p->nBitmapID, -1, WORLD_BITMAP_SLOTS - 1);
    if (p->nBitmapID != -1) {
        const int32_t side = TerrainPatch_SnapSize(p->nSize);
        p->nSize = side;
        WorldBitmapSlot* slot = &table->atSlot[p->nBitmapID];
        // The requested slot is empty, so the scan always finds an empty slot, at the latest the
        // requested one, and the patch moves to the lowest empty slot.
        if (!slot->pbData) {
            int32_t free = WORLD_BITMAP_SLOTS - 1;
            for (int32_t i = 0; i < WORLD_BITMAP_SLOTS; ++i)
                if (!table->atSlot[i].pbData) {
                    free = i;
                    break;
                }
            p->nBitmapID = free;
            FreshBitmap(kind, &table->atSlot[free], side);
        } else if (p->nBitmapID != p->nPrevBitmapID) {
            p->nSize = slot->nSize;
            p->isEdit = slot->isEdit;
        } else if (slot->nSize != side) {
            FreshBitmap(kind, slot, side);
        }
    } else if (p->nPrevBitmapID != -1) {
        World_FreeBitmapSlot(&table->atSlot[p->nPrevBitmapID]);
    }
    p->nPrevBitmapID = p->nBitmapID;
    if (p->nBitmapID != -1) {
        // At most one slot of the table is marked as edited, the one of the patch that last set
        // isEdit.
        if (p->isEdit)
            for (WorldBitmapSlot& s : table->atSlot) s.isEdit = 0;
        table->atSlot[p->nBitmapID].isEdit = p->isEdit;
    }
}

// Fills the render item the patch (or its primary) shares. Its shifts
// follow the bitmap the slot holds now, so that a reader never walks rows of
// another size than the data has.
void FillRenderItem(TerrainPatchKind* kind, TerrainPatch* p, WorldBitmapTable* table) {
    if (p->nRenderIndex < 0 || p->nRenderIndex >= TERRAINPATCH_MAX) return;
    WorldPatchRenderItem& item = kind->atRenderItem[p->nRenderIndex];
    const WorldBitmapSlot* slot = p->nBitmapID >= 0 ? &table->atSlot[p->nBitmapID] : nullptr;
    // Example: level 10 and a 64-side bitmap give k 5, a scale shift of 15 and a row shift of 3.
    // The cube side 2^21 times 2^-15 is 64 cells, and a row of 64 bits is 2^3 bytes.
    const int32_t k = SideShift(slot && slot->pbData ? slot->nSize : TerrainPatch_SnapSize(p->nSize));
    p->nScaleShift = 30 - k - p->nLevel;
    p->nRowShift = k - 2;
    item.nMaterialIndex = p->nMaterialIndex;
    item.nScaleShift = p->nScaleShift;
    item.nRowShift = p->nRowShift;
    const float unit = std::ldexp(1.0f, -p->nScaleShift);
    item.fScale = kind->isHeight ? unit : (slot && slot->nSize > 0 ? (slot->nSize - 1.0f) / slot->nSize * unit : 0.0f);
    // half is half the cube side at this level, so fMinX and fMinY are the cube's lower corner
    // when the position is its centre.
    const double half = std::ldexp(1.0, 30 - p->nLevel);
    item.fMinX = p->tDynCubeObj.tQObj.vPosition.x - half;
    item.fMinY = p->tDynCubeObj.tQObj.vPosition.y - half;
    // The bitmap is published only when its stored size is a valid side, so the shifts above match
    // its rows.
    item.pbBitmap = slot && slot->pbData && SideShift(slot->nSize) >= 0 ? slot->pbData : nullptr;
    if (slot) p->isEdit = slot->isEdit;
}

}  // namespace

bool TerrainPatch_SnapToCube(const World* world, const Real64x3* point, int32_t level, Real64x3* min, Real64x3* max,
                             Real64x3* centre) {
    if (!IsLevelValid(level)) return false;
    // v & -s rounds down to a multiple of s, negatives included: at level 18, v = 10000 gives
    // 8192, max 16384 and centre 12288.
    const int64_t s = int64_t{1} << (31 - level);
    const double c[3] = {point->x, point->y, point->z};
    double lo[3], hi[3], mid[3];
    for (int32_t a = 0; a < 3; ++a) {
        // The origin is added before rounding so that cubes align in world integers, then taken
        // off again.
        const int64_t origin = world ? world->anOrigin[a] : 0;
        const int64_t v = static_cast<int64_t>(World_GetInt32FromReal64(c[a])) + origin;
        const int64_t minimum = v & -s;
        lo[a] = static_cast<double>(minimum - origin);
        hi[a] = lo[a] + static_cast<double>(s);
        mid[a] = lo[a] + static_cast<double>(s) * 0.5;
    }
    *min = Real64x3{lo[0], lo[1], lo[2]};
    *max = Real64x3{hi[0], hi[1], hi[2]};
    *centre = Real64x3{mid[0], mid[1], mid[2]};
    return true;
}

void TerrainPatch_FootprintRange(Random* random, int32_t samples, World* world, const Real64x3* centre, double half,
                                 bool isLayered, bool isMaterial, double* lowest, double* highest) {
    *lowest = *highest = centre->z;
    for (int32_t i = 0; i < samples; ++i) {
        const double r1 = Random_GetRandomNumberReal32(random);
        const double r2 = Random_GetRandomNumberReal32(random);
        // Each sample draws two random numbers and places a point uniformly in the square of
        // half-width `half` around the centre.
        Real64x3 at{centre->x + (2.0 * r1 - 1.0) * half, centre->y + (2.0 * r2 - 1.0) * half, centre->z + kProbeAbove};
        double z;
        // Layered probes follow up to 64 surfaces down from each point; otherwise only the topmost
        // is taken.
        for (int32_t layer = 0; layer < (isLayered ? kMaxLayers : 1) && Probe(world, at, &z, 1, isMaterial); ++layer) {
            *lowest = std::min(*lowest, z);
            *highest = std::max(*highest, z);
            at.z = z - kLayerStep;
        }
    }
}

int32_t TerrainPatch_SnapSize(int32_t size) {
    int32_t side = 8;
    while (side < 256 && side < size) side <<= 1;
    return side;
}

void TerrainPatch_Create(TerrainPatchKind* kind, QTask* task) {
    TerrainPatch* p = TerrainPatch_Get(task);
    World_InitDynCubeObj(task);
    p->ptWorld = World_ptActiveWorld;
    p->vPosition = p->vCubeMin = p->vCubeMax = Real64x3{0.0, 0.0, 0.0};
    p->nPrevBitmapID = -1;
    p->nMaterialIndex = 0;
    p->nScaleShift = p->nRowShift = 0;
    p->isInStack = 0;
    p->nRenderIndex = -1;
    p->isEdit = 0;
    p->isFirstUpdate = 1;
    p->isCopy = 0;
    // Patches cover several heights unless this flag is later cleared.
    p->isMultipleHeight = 1;
    p->ptCopies = nullptr;
    // Creating any patch puts the kind's shared random state back at the fixed seed.
    TerrainPatch_SeedKind(kind);
}

void TerrainPatch_SeedKind(TerrainPatchKind* kind) {
    Random_InitState(&kind->tRandomState);
    Random_RandomizeState(&kind->tRandomState, TERRAINPATCH_SEED);
}

void TerrainPatch_InitKind(TerrainPatchKind* kind, int32_t isHeight, int32_t samples) {
    *kind = TerrainPatchKind{};
    kind->isHeight = isHeight;
    kind->nSamples = samples;
    TerrainPatch_SeedKind(kind);
}

void TerrainPatch_Update(TerrainPatchKind* kind, QTask* task) {
    World* world = World_ptActiveWorld;
    WorldBitmapTable* table = TableOf(kind, world);
    if (!world || !table) return;
    TerrainPatch* p = TerrainPatch_Get(task);
    // Cleared for the update of a height patch and set again at its end.
    if (kind->isHeight) World_isImmediateRunOnCollision = 0;
    if (!IsLevelValid(p->nLevel)) {
        LDebug_Warning("Terrain patch at level %d is outside %d to %d and stays inert.", p->nLevel,
                       TERRAINPATCH_MIN_LEVEL, TERRAINPATCH_MAX_LEVEL);
        return;
    }
    p->ptWorld = world;
    const bool isPrimary = !p->isCopy;
    // The caller's allocation state is restored for a primary once its copies exist.
    const int32_t allocation = Mem_AllocationEnabled();
    if (isPrimary) {
        Mem_EnableAllocation();
        if (p->ptCopies) QTask_Delete(p->ptCopies);
        p->ptCopies = nullptr;
        if (p->nRenderIndex == -1) {
            // Primaries get fresh render indices in creation order; the fatal check keeps their
            // count below TERRAINPATCH_MAX.
            if (kind->nPatches >= TERRAINPATCH_MAX - 1) LDebug_Fatal("Too many texturemodfiers");
            p->nRenderIndex = kind->nPatches;
            kind->aptPatch[kind->nPatches++] = task;
        }
    }
    // The render item loses its bitmap before the slot can be freed or replaced, and
    // FillRenderItem sets it again.
    if (p->nRenderIndex >= 0 && p->nRenderIndex < TERRAINPATCH_MAX) kind->atRenderItem[p->nRenderIndex].pbBitmap = nullptr;
    Real64x3 at = p->vPosition;
    // Only primaries probe; a copy keeps the height it was placed at. When no ground is found, the
    // patch keeps its own height.
    if (isPrimary && (kind->isHeight || p->isMultipleHeight)) {
        const Real64x3 from = kind->isHeight ? at : Real64x3{at.x, at.y, at.z + kProbeAbove};
        double z;
        if (Ground(kind, world, from, &z, kProbeTries)) at.z = z;
    }
    Real64x3 middle;
    TerrainPatch_SnapToCube(world, &at, p->nLevel, &p->vCubeMin, &p->vCubeMax, &middle);
    // Registration happens once; every later update only moves the cube object.
    if (p->isFirstUpdate)
        World_RegisterDynCubeObjFirstTimeMinMaxXYZ(world, task, &middle, &p->vCubeMin, &p->vCubeMax,
                                                   DYNCUBEOBJ_REGISTRATION_CLASS);
    World_MoveDynCubeObjMinMaxXYZ(world, task, &middle, &p->vCubeMin, &p->vCubeMax);
    if (isPrimary) {
        UpdateBitmap(kind, p, table);
        p->isFirstUpdate = 0;
        if (p->isMultipleHeight) AddCopies(kind, task, world);
        if (!allocation) Mem_DisableAllocation();
    }
    TerrainPatch* owner = p;
    // A copy fills the render item of its primary, found through the shared render index.
    if (!isPrimary && p->nRenderIndex >= 0 && p->nRenderIndex < kind->nPatches)
        owner = TerrainPatch_Get(kind->aptPatch[p->nRenderIndex]);
    FillRenderItem(kind, owner, table);
    if (!isPrimary) {
        p->nScaleShift = owner->nScaleShift;
        p->nRowShift = owner->nRowShift;
    }
    p->isFirstUpdate = 0;
    if (kind->isHeight) World_isImmediateRunOnCollision = 1;
}

void TerrainPatch_Delete(TerrainPatchKind* kind, QTask* task) {
    World* world = World_ptActiveWorld;
    WorldBitmapTable* table = TableOf(kind, world);
    if (!world || !table) return;
    TerrainPatch* p = TerrainPatch_Get(task);
    if (!p->isCopy) {
        // Only height kinds give their bitmap back, and never a slot that a resource holds.
        if (kind->isHeight && p->nPrevBitmapID >= 0 && p->nPrevBitmapID < WORLD_BITMAP_SLOTS) {
            WorldBitmapSlot& slot = table->atSlot[p->nPrevBitmapID];
            if (!slot.isResource) World_FreeBitmapSlot(&slot);
        }
        const int32_t index = p->nRenderIndex;
        // Swap-remove: with five patches, deleting index 1 moves entry 4 to 1 and tells it its new
        // index. Deleting the last entry moves it onto itself and then clears it.
        if (index >= 0 && index < kind->nPatches && kind->aptPatch[index] == task) {
            const int32_t last = --kind->nPatches;
            kind->aptPatch[index] = kind->aptPatch[last];
            kind->atRenderItem[index] = kind->atRenderItem[last];
            TerrainPatch_Get(kind->aptPatch[index])->nRenderIndex = index;
            kind->aptPatch[last] = nullptr;
            kind->atRenderItem[last] = WorldPatchRenderItem{};
        }
        p->nRenderIndex = -1;
    }
    World_RemoveDynCubeObj(world, task);
}

QTask* TerrainPatch_NewCopy(TerrainPatchKind* kind, QTask* parent, QTask* primary, const Real64x3* position) {
    const int32_t allocation = Mem_AllocationEnabled();
    // Allocation is enabled only for creating the task and then put back as it was.
    if (!allocation) Mem_EnableAllocation();
    QTask* task = QTask_NewFn(parent, kind->eType, nullptr);
    if (!allocation) Mem_DisableAllocation();
    TerrainPatch* copy = TerrainPatch_Get(task);
    const TerrainPatch* from = TerrainPatch_Get(primary);
    copy->isCopy = 1;
    copy->nLevel = from->nLevel;
    copy->nSize = from->nSize;
    copy->nScaleShift = from->nScaleShift;
    copy->nRowShift = from->nRowShift;
    copy->nMaterialIndex = from->nMaterialIndex;
    copy->nRenderIndex = from->nRenderIndex;
    copy->nBitmapID = from->nBitmapID;
    copy->vCubeMin = from->vCubeMin;
    copy->vCubeMax = from->vCubeMax;
    copy->vPosition = *position;
    // The copy runs its first update at once; being a copy, it skips probing, bitmap handling and
    // copies of its own.
    TerrainPatch_Update(kind, task);
    return task;
}

void TerrainPatch_ForgetBitmap(TerrainPatchKind* kind, const uint8_t* bitmap) {
    // Every render item is scanned, used or not.
    for (WorldPatchRenderItem& item : kind->atRenderItem)
        if (item.pbBitmap == bitmap) item.pbBitmap = nullptr;
}

bool TerrainPatch_SaveBitmap(TerrainPatchKind* kind, World* world, const char* extension) {
    WorldTerrain* terrain = World_GetTerrain(world);
    WorldBitmapTable* table = TableOf(kind, world);
    if (!terrain || !table) return false;
    char name[WORLD_TERRAIN_NAME_SIZE + 8];
    std::snprintf(name, sizeof name, "%s%s", terrain->zName, extension);
    File* file = File_New(name, "w");
    if (!file) return false;
    uint8_t record[WORLD_BITMAP_TABLE_SIZE] = {};
    for (int32_t i = 0; i < WORLD_BITMAP_SLOTS; ++i) {
        WorldBitmapSlot& slot = table->atSlot[i];
        // An empty slot has its stored size zeroed, in the table as well as in the file.
        if (!slot.pbData) slot.nSize = 0;
        // The data word marks a slot with data; the reader places the data itself.
        const uint32_t words[3] = {slot.pbData ? 1u : 0u, slot.isEdit, static_cast<uint32_t>(slot.nSize)};
        for (int32_t w = 0; w < 3; ++w)
            for (int32_t b = 0; b < 4; ++b) record[12 * i + 4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    bool isWritten = File_Write(file, record, sizeof record) == static_cast<int32_t>(sizeof record);
    // Bitmaps follow in slot order, only those of slots with data. The first short write stops the
    // rest, and the result is false then as well.
    for (const WorldBitmapSlot& slot : table->atSlot) {
        if (!slot.pbData || !isWritten) continue;
        const auto bytes = static_cast<int32_t>(BitmapBytes(kind, slot.nSize));
        isWritten = File_Write(file, slot.pbData, bytes) == bytes;
    }
    File_Delete(file);
    return isWritten;
}

void TerrainPatch_LinkNoQueries(QTaskType type) {
    // Eight events get a null handler: ground and material queries, closest vertex, traces,
    // collision, line of sight, enter and leave.
    for (QTaskEvent event :
         {QTaskEvent(QTASK_EVENT_GET_NEXT_Z), QTaskEvent(QTASK_EVENT_GET_MATERIAL), QCube_GetGetClosestVertexQTaskEvent(),
          QTaskEvent(QTASK_EVENT_TRACE_LINES), QTaskEvent(QTASK_EVENT_COLLISION_EVAL),
          QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), QTaskEvent(QTASK_EVENT_ENTER), QTaskEvent(QTASK_EVENT_LEAVE)})
        QTask_LinkQTaskEventHandlerFn(type, event, nullptr);
}
