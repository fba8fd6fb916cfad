/*
 * Defines the terrain lightmap patch as a QTask type derived from the dynamic cube object, with
 * one module-wide record that holds a slot table of primary patches, a render item per slot and a
 * stack of entered render indices. TerrainLightMap_Open must run first: it resets that record,
 * creates the type, links the event handlers and builds the editor's parameter list. Each update
 * of a primary patch takes a slot, drops the patch onto the ground, snaps it to a cube of its
 * level and stacks copies above and below to cover the ground's height range. Copies share the
 * primary's render index and only snap and register their own cube. Deletion fills a freed slot
 * with the last slot, and Enter and Leave push and pop render indices while a traversal is nested.
 */
#include "environment/terrainlightmap.h"

#include <cmath>
#include <cstddef>

#include "environment/terrainpatch.h"
#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/random.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qcube.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldterrain.h"

namespace {

// The ground probe starts kProbeAbove over the patch and traces kProbeDepth downward from there.
constexpr double kProbeDepth = 536870912.0;  // 2^29
constexpr double kProbeAbove = 268435456.0;  // 2^28
// How many traces Ground makes before it reports that it found no ground.
constexpr int32_t kProbeTries = 5;
// The number of random samples TerrainPatch_FootprintRange takes to find the lowest and highest
// ground under a patch.
constexpr int32_t kFootprintSamples = 32;

// Slot k of aptTerrainLightMap is the primary patch whose nRenderIndex is k, and atRenderItem[k]
// is its render data; the two arrays are always moved together. aiStackItem holds the render
// indices of the patches entered so far.
struct TerrainLightMapModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* aptTerrainLightMap[TERRAINLIGHTMAP_MAX] = {};
    TerrainLightMapRenderItem atRenderItem[TERRAINLIGHTMAP_MAX] = {};
    int32_t aiStackItem[TERRAINLIGHTMAP_STACK_SIZE] = {};
    Random tRandomState{};
    int32_t isDUVStarted = 0;
};

// The single module record, cleared by both Open and Close.
TerrainLightMapModule TerrainLightMap_t;

// A plain cast: the caller must pass a task of this type.
TerrainLightMap* AsLightMap(QTask* task) { return reinterpret_cast<TerrainLightMap*>(task); }

// k of a side: 7 for 256 down to 2 for 8; -1 for any other.
int32_t SideShift(int32_t side) {
    // For example, 64 is reached at s = 8, 16, 32, 64, so k ends at 5.
    for (int32_t k = 2, s = 8; s <= 256; ++k, s <<= 1)
        if (side == s) return k;
    return -1;
}

// The fixed seed makes the footprint sampling repeat the same sequence after each Open and each
// patch creation.
void Seed() {
    Random_InitState(&TerrainLightMap_t.tRandomState);
    Random_RandomizeState(&TerrainLightMap_t.tRandomState, TERRAINPATCH_SEED);
}

// Defaults for a new patch: level 10, a 64-texel side, no texture index (-1), no copies, and every
// flag off.
void* TerrainLightMap_CreateHandler(QTask* task, void*) {
    TerrainLightMap* l = AsLightMap(task);
    World_InitDynCubeObj(task);
    l->ptWorld = World_ptActiveWorld;
    l->vPosition = l->vCubeMin = l->vCubeMax = Real64x3{0.0, 0.0, 0.0};
    l->nLevel = 10;
    l->nScaleShift = 0;
    l->isGenerateAll = l->isRenderAll = l->isSaveAll = l->isShowBox = l->isShadow = l->isRecalculate = 0;
    l->isShading = l->isRegistered = l->isGeneratedWhenCreated = l->isFixupEdges = l->isCopy = 0;
    l->isTopTrace = l->isTraceAdvanced = l->isUpdated = 0;
    l->nSize = 64;
    l->nRenderIndex = 0;
    l->nTextureIndex = -1;
    l->isInStack = 0;
    l->ptTexture = nullptr;
    l->ptCopies = nullptr;
    Seed();
    return nullptr;
}

// Takes a render index at the first registration, and the world's lightmap
// texture the patch names when there is one.
void Register(TerrainLightMap* l, QTask* task, World* world) {
    // A freed slot below the world's count is reused before a new one is appended. For example,
    // with count 3 and slot 1 empty, the patch takes index 1 and the count stays at 3.
    l->isRegistered = 1;
    int32_t& count = world->nTerrainLightMapCount;
    int32_t index = count;
    for (int32_t i = 0; i < count; ++i)
        if (!TerrainLightMap_t.aptTerrainLightMap[i]) {
            index = i;
            break;
        }
    if (index == count && count >= TERRAINLIGHTMAP_MAX - 1) LDebug_Fatal("Too many lightmaps whene generated");
    TerrainLightMap_t.aptTerrainLightMap[index] = task;
    l->nRenderIndex = index;
    if (index == count) ++count;
    // The texture pointer is set only when the world has a terrain and the named slot is loaded;
    // otherwise it keeps its previous value.
    const WorldTerrainLightmapSlot* slot = World_GetTerrain(world) ? World_GetTerrainLightmapSlot(l->nTextureIndex) : nullptr;
    if (slot && slot->isLoaded) l->ptTexture = &slot->tTexture;
}

// Traces down by kProbeDepth from `from` and takes the z of the first hit. On failure z is left
// unset, and the caller keeps its own height.
bool Ground(World* world, const Real64x3& from, double* z) {
    const double depth = -kProbeDepth;
    for (int32_t i = 0; i < kProbeTries; ++i) {
        TraceLinesResult hit{};
        World_GetNextZ(world, &hit, &from, 1, &depth, QTASK_EVENT_NULL, nullptr, 0x80000000u);
        if (hit.ptHitObject) {
            *z = hit.vHitPoint.z;
            return true;
        }
    }
    return false;
}

// Does nothing when terrain lightmaps are unused, when there is no world, or when the level is out
// of range. A primary deletes its old copies, takes a slot and probes the ground. Primaries and
// copies then snap to their cube and update their dynamic cube registration. A primary then sets
// its scale shift and builds new copies.
void* TerrainLightMap_UpdateInternalDataHandler(QTask* task, void*) {
    if (!AppContext_IsTerrainLightmapsUsed()) return nullptr;
    World* world = World_ptActiveWorld;
    TerrainLightMap* l = AsLightMap(task);
    if (!world) return nullptr;
    if (l->nLevel < TERRAINPATCH_MIN_LEVEL || l->nLevel > TERRAINPATCH_MAX_LEVEL) {
        LDebug_Warning("Terrain lightmap patch at level %d is outside %d to %d and stays inert.", l->nLevel,
                       TERRAINPATCH_MIN_LEVEL, TERRAINPATCH_MAX_LEVEL);
        return nullptr;
    }
    l->isUpdated = 1;
    const bool wasRegistered = l->isRegistered;
    const bool isPrimary = !l->isCopy;
    // Allocation is enabled for the primary's work and put back to its entry state at the end.
    const int32_t allocation = Mem_AllocationEnabled();
    Real64x3 at = l->vPosition;
    if (isPrimary) {
        Mem_EnableAllocation();
        if (l->ptCopies) QTask_Delete(l->ptCopies);
        l->ptCopies = nullptr;
        if (!l->isRegistered) Register(l, task, world);
        double z;
        // The probe starts kProbeAbove above the patch. Without a hit, the patch keeps the z it
        // was given.
        if (Ground(world, Real64x3{at.x, at.y, at.z + kProbeAbove}, &z)) at.z = z;
    }
    Real64x3 centre;
    TerrainPatch_SnapToCube(world, &at, l->nLevel, &l->vCubeMin, &l->vCubeMax, &centre);
    // Copies are marked too, so they register their cube only once; they never take a slot,
    // because Register runs only for primaries.
    l->isRegistered = 1;
    // wasRegistered was read before Register ran, so a primary's first update still registers its
    // cube here.
    if (!wasRegistered)
        World_RegisterDynCubeObjFirstTimeMinMaxXYZ(world, task, &centre, &l->vCubeMin, &l->vCubeMax,
                                                   DYNCUBEOBJ_REGISTRATION_CLASS);
    World_MoveDynCubeObjMinMaxXYZ(world, task, &centre, &l->vCubeMin, &l->vCubeMax);
    if (isPrimary) {
        const int32_t k = SideShift(l->nSize);
        if (k < 0) LDebug_Fatal("Illegal shift size");
        // For example, size 64 gives k = 5, and level 10 then gives 30 - 5 - 10 = 15.
        l->nScaleShift = 30 - k - l->nLevel;
        // s is the cube's side at this level, and h is half of it. Level 10 gives s = 2^21 and h =
        // 2^20.
        const double s = std::ldexp(1.0, 31 - l->nLevel), h = s / 2.0;
        double lowest, highest;
        TerrainPatch_FootprintRange(&TerrainLightMap_t.tRandomState, kFootprintSamples, world, &centre, h, false,
                                    true, &lowest, &highest);
        auto add = [&](double z) {
            if (!l->ptCopies) l->ptCopies = QTask_NewFn(task, QTask_GetBaseQTaskType(), nullptr);
            const Real64x3 copyAt{centre.x, centre.y, z};
            TerrainLightMap_NewCopy(l->ptCopies, task, &copyAt);
        };
        // Steps down one cube at a time while ground lies below the current bottom face, and
        // places each copy at the centre of the cube below. With centre z 0, h 1 and lowest -4,
        // copies go to -2 and -4. The next loop does the same upward against the highest ground.
        for (double b = centre.z - h; lowest < b; b -= s) add(b - h);
        for (double t = centre.z + h; highest > t; t += s) add(t + h);
        if (!allocation) Mem_DisableAllocation();
    }
    // Copies write the same render item as their primary, because they share its render index.
    TerrainLightMap_CreateRenderItem(task);
    return nullptr;
}

// Only updated patches are unregistered. A primary that still owns its slot gets the last slot
// moved into its place, and the moved patch learns its new index. Every patch then leaves the
// world's cube structure.
void* TerrainLightMap_DeleteHandler(QTask* task) {
    TerrainLightMap* l = AsLightMap(task);
    World* world = World_ptActiveWorld;
    if (!l->isUpdated || !world) return nullptr;
    if (!l->isCopy && l->isRegistered) {
        int32_t& count = world->nTerrainLightMapCount;
        const int32_t index = l->nRenderIndex, last = count - 1;
        if (index >= 0 && index < count && TerrainLightMap_t.aptTerrainLightMap[index] == task) {
            if (index != last) {
                TerrainLightMap_t.aptTerrainLightMap[index] = TerrainLightMap_t.aptTerrainLightMap[last];
                TerrainLightMap_t.atRenderItem[index] = TerrainLightMap_t.atRenderItem[last];
                AsLightMap(TerrainLightMap_t.aptTerrainLightMap[index])->nRenderIndex = index;
            }
            TerrainLightMap_t.aptTerrainLightMap[last] = nullptr;
            TerrainLightMap_t.atRenderItem[last] = TerrainLightMapRenderItem{};
            --count;
        }
    }
    World_RemoveDynCubeObj(world, task);
    return nullptr;
}

// Every patch hands out the one shared parameter list.
void* TerrainLightMap_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TerrainLightMap_t.ptParameterList;
    return nullptr;
}

// Acts as a press of the given push button: the flag is set for one update and then cleared. It
// also turns shadows on, and they stay on.
void Apply(QTask* task, uint8_t TerrainLightMap::*button) {
    TerrainLightMap* l = AsLightMap(task);
    l->isShadow = 1;
    l->*button = 1;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    l->*button = 0;
}

}  // namespace

// Only patches with a texture take part. Leave pops the stack under the same condition, using the
// same isInStack value.
void* TerrainLightMap_EnterHandler(QTask* task, void*) {
    TerrainLightMap* l = AsLightMap(task);
    l->isInStack = l->ptTexture ? 1 : 0;
    int32_t& depth = World_tImmediateStackItems.nLightMap;
    // A traversal nests at most a stack's worth.
    if (l->isInStack && depth < TERRAINLIGHTMAP_STACK_SIZE) TerrainLightMap_t.aiStackItem[depth++] = l->nRenderIndex;
    return nullptr;
}

// Pops one level for a patch that Enter marked; the depth never drops below zero.
void* TerrainLightMap_LeaveHandler(QTask* task, void*) {
    int32_t& depth = World_tImmediateStackItems.nLightMap;
    if (AsLightMap(task)->isInStack && depth > 0) --depth;
    return nullptr;
}

// The item is derived from the level and size. Level 10 gives shift 13 and scale 1/8192, and size
// 64 gives a texel factor of 2. The minimum corner is the cube's position less half of 2^(30 -
// level).
void TerrainLightMap_CreateRenderItem(QTask* task) {
    const TerrainLightMap* l = AsLightMap(task);
    if (l->nRenderIndex < 0 || l->nRenderIndex >= TERRAINLIGHTMAP_MAX) return;
    TerrainLightMapRenderItem& item = TerrainLightMap_t.atRenderItem[l->nRenderIndex];
    item.ptTexture = l->ptTexture;
    item.nLightmapShift = 23 - l->nLevel;
    item.fScale = std::ldexp(1.0f, -(23 - l->nLevel));
    item.fTexelFactor = l->nSize > 0 ? 256.0f / static_cast<float>(l->nSize) * 0.5f : 0.0f;
    const double half = std::ldexp(1.0, 30 - l->nLevel);
    item.fMinX = l->tDynCubeObj.tQObj.vPosition.x - half;
    item.fMinY = l->tDynCubeObj.tQObj.vPosition.y - half;
}

// Allocation is switched on just for the creation. The copy takes the primary's level, render
// index, size, shift and texture before its own update, which then takes only the copy branch.
QTask* TerrainLightMap_NewCopy(QTask* parent, QTask* primary, const Real64x3* position) {
    const int32_t allocation = Mem_AllocationEnabled();
    if (!allocation) Mem_EnableAllocation();
    QTask* task = QTask_NewFn(parent, TerrainLightMap_t.eType, nullptr);
    if (!allocation) Mem_DisableAllocation();
    TerrainLightMap* copy = AsLightMap(task);
    const TerrainLightMap* from = AsLightMap(primary);
    copy->isCopy = 1;
    copy->nLevel = from->nLevel;
    copy->nRenderIndex = from->nRenderIndex;
    copy->nSize = from->nSize;
    copy->nScaleShift = from->nScaleShift;
    copy->ptTexture = from->ptTexture;
    copy->vPosition = *position;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return task;
}

// Delegates the snapping to the terrain patch code.
int32_t TerrainLightMap_SnapSize(int32_t size) { return TerrainPatch_SnapSize(size); }

// The size must be a power of two from 8 to 256. Any other value is fatal in the update this call
// triggers.
QTask* TerrainLightMap_New(QTask* parent, const Real64x3* position, int32_t level, int32_t size) {
    QTask* task = QTask_NewFn(parent, TerrainLightMap_t.eType, nullptr);
    TerrainLightMap* l = AsLightMap(task);
    l->isGeneratedWhenCreated = 1;
    l->vPosition = *position;
    l->nLevel = level;
    l->nSize = size;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return task;
}

// The editor's offline lightmap run; linked to no event.
void* TerrainLightMap_DUVStartHandler(QTask* task, void*) {
    if (TerrainLightMap_t.isDUVStarted) return nullptr;
    TerrainLightMap_t.isDUVStarted = 1;
    static bool isAsked = false;
    isAsked = false;
    AppMain_ParseCmdLineArgs("CalculateTerrainLightmapsSaveAndQuit", [](const char*) { isAsked = true; });
    if (!isAsked) return nullptr;
    Apply(task, &TerrainLightMap::isRenderAll);
    Apply(task, &TerrainLightMap::isFixupEdges);
    Apply(task, &TerrainLightMap::isSaveAll);
    App_Quit();
}

// Lightmaps are saved by the lightmap tools, not here.
void TerrainLightMap_SaveBitmap() {}

// Returns null for an index outside the table, and for a slot that has been freed.
QTask* TerrainLightMap_GetPatch(int32_t index) {
    return index >= 0 && index < TERRAINLIGHTMAP_MAX ? TerrainLightMap_t.aptTerrainLightMap[index] : nullptr;
}

// Returns null for an index outside the table.
const TerrainLightMapRenderItem* TerrainLightMap_GetRenderItem(int32_t index) {
    return index >= 0 && index < TERRAINLIGHTMAP_MAX ? &TerrainLightMap_t.atRenderItem[index] : nullptr;
}

int32_t TerrainLightMap_GetStackDepth() { return World_tImmediateStackItems.nLightMap; }

// The type and the parameter list must exist before any patch is made. The handlers linked here
// drive the whole lifecycle of a patch.
void TerrainLightMap_Open() {
    TerrainLightMapModule& m = TerrainLightMap_t;
    m = TerrainLightMapModule{};
    Seed();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("TerrainLightMap", sizeof(TerrainLightMap), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, TerrainLightMap_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LEAVE_IMMEDIATELY, TerrainLightMap_LeaveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, TerrainLightMap_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  TerrainLightMap_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  TerrainLightMap_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER_IMMEDIATELY, TerrainLightMap_EnterHandler);
    TerrainPatch_LinkNoQueries(t);
    const int32_t i32 = Level_GetParameterTypeint32(), flag = Level_GetParameterTypebool8();
    const int32_t button = Level_GetParameterTypePushButton();
    // The list is sized for the 15 parameters added below. Each add returns the list to use for
    // the next one.
    ParameterList* l = ParameterList_New(15);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, nLevel), i32, "Level", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, nSize), i32, "Size", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isRecalculate), button, "Recalculate", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isShadow), flag, "Shadow", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isShading), flag, "Shading", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isShowBox), flag, "ShowBox", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isGenerateAll), button, "GenerateAll", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isSaveAll), button, "SaveAll", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isRenderAll), button, "RenderAll", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, nTextureIndex), i32, "TextureIndex", 1, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isGeneratedWhenCreated), flag, "GeneratedWhenCreated",
                                   1, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isFixupEdges), button, "FixupEdges", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TerrainLightMap, isTopTrace), flag, "isTopTrace", 6, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(TerrainLightMap, isTraceAdvanced), flag, "isTraceAdvanced", 6, nullptr);
    // Enter and Leave count from an empty stack.
    World_tImmediateStackItems.nLightMap = 0;
}

// The type and the list are deleted only if Open made them; the record is then cleared for the
// next Open.
void TerrainLightMap_Close() {
    TerrainLightMapModule& m = TerrainLightMap_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = TerrainLightMapModule{};
}

QTaskType TerrainLightMap_GetQTaskType() { return TerrainLightMap_t.eType; }
