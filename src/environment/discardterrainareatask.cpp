/*
 * Fills a cube of the terrain patch grid with discard terrain cubes wherever the ground is solid.
 * When "Create cubes" is set, the internal-data update snaps the area's position to a cube at its
 * level, deletes its earlier children and recurses. Each cube is probed with a grid of downward
 * traces: a cube whose probes all find solid ground gets one DiscardTerrainTask child at its
 * level, and any other cube splits into eight octants, down to nMaxLevel. A per-area probe count,
 * reset before the recursion, caps the work; once it is spent, TakeProbe warns once and the
 * recursion stops for every remaining cube.
 */
#include "environment/discardterrainareatask.h"

#include <cmath>
#include <cstddef>

#include "environment/discardterraintask.h"
#include "environment/terrainpatch.h"
#include "foundation/ldebug.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Spacing of the probe grid in world units; the material sample is taken kAboveGround above each
// hit.
constexpr double kProbeStep = 4096.0;
constexpr double kAboveGround = 40.96;
// Octant centres as fractions of the parent edge, measured from its minimum corner; bit 0 of the
// index picks x, bit 1 picks y and bit 2 picks z.
constexpr double kChildX[8] = {0.25, 0.75, 0.25, 0.75, 0.25, 0.75, 0.25, 0.75};
constexpr double kChildY[8] = {0.25, 0.25, 0.75, 0.75, 0.25, 0.25, 0.75, 0.75};
constexpr double kChildZ[8] = {0.25, 0.25, 0.25, 0.25, 0.75, 0.75, 0.75, 0.75};

struct DiscardTerrainAreaModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

DiscardTerrainAreaModule DiscardTerrainAreaTask_t;

DiscardTerrainArea* AsArea(QTask* task) { return reinterpret_cast<DiscardTerrainArea*>(task); }
// The position that the "Position" parameter edits and the snap rewrites, nested in the rigid
// object this type derives from.
Real64x3& PositionOf(DiscardTerrainArea* a) { return a->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition; }

// False once the update's probes are spent (with one warning naming the area).
bool TakeProbe(QTask* task) {
    DiscardTerrainArea* a = AsArea(task);
    if (a->nProbesLeft > 0) {
        --a->nProbesLeft;
        return true;
    }
    // isBudgetWarned is also the stop signal the recursion checks, so setting it ends the rest of
    // the update.
    if (!a->isBudgetWarned) {
        char name[LEVEL_UNIQUE_NAME_SIZE];
        LDebug_Warning("Discard area %s spent its %lld ground probes; the cubes left are neither discarded nor split.",
                       Level_GetUniqueQTaskNameFromTask(name, task), static_cast<long long>(DISCARDAREA_PROBE_BUDGET));
        a->isBudgetWarned = 1;
    }
    return false;
}

void* DiscardTerrainAreaTask_CreateHandler(QTask* task, void*) {
    DiscardTerrainArea* a = AsArea(task);
    PositionOf(a) = Real64x3{0.0, 0.0, 0.0};
    a->vCubeMin = a->vCubeMax = Real64x3{0.0, 0.0, 0.0};
    // Starts at level 12 with splits allowed down to level 16; no probe can be taken until a
    // create resets nProbesLeft.
    a->nLevel = 12;
    a->nMaxLevel = 16;
    a->isCreate = 0;
    a->nProbesLeft = 0;
    a->isBudgetWarned = 0;
    return nullptr;
}

void* DiscardTerrainAreaTask_UpdateInternalDataHandler(QTask* task, void*) {
    DiscardTerrainArea* a = AsArea(task);
    Real64x3 centre;
    // A level outside the patch range leaves position, bounds and children as they were.
    if (!TerrainPatch_SnapToCube(World_ptActiveWorld, &PositionOf(a), a->nLevel, &a->vCubeMin, &a->vCubeMax, &centre)) {
        LDebug_Warning("Discard area at level %d is outside %d to %d and stays inert.", a->nLevel,
                       TERRAINPATCH_MIN_LEVEL, TERRAINPATCH_MAX_LEVEL);
        return nullptr;
    }
    PositionOf(a) = centre;
    // Only the upper limit is clamped: an nMaxLevel below nLevel makes the recursion return at
    // once, and the area ends with no children.
    if (a->nMaxLevel > TERRAINPATCH_MAX_LEVEL) a->nMaxLevel = TERRAINPATCH_MAX_LEVEL;
    if (!a->isCreate) return nullptr;
    // Old children go first, so each create replaces the previous fill; the budget and the warning
    // reset for this run alone.
    QTask_DeleteChildren(task);
    a->nProbesLeft = DISCARDAREA_PROBE_BUDGET;
    a->isBudgetWarned = 0;
    // The edge length comes from the snapped x extent, so the top cube matches the patch cube at
    // nLevel.
    DiscardTerrainAreaTask_CreateDiscardTerrainTasksRecursive(task, a->nLevel, a->vCubeMax.x - a->vCubeMin.x, &centre);
    // Clearing the flag keeps later edits from refilling the area.
    a->isCreate = 0;
    return nullptr;
}

void* DiscardTerrainAreaTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DiscardTerrainAreaTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

// Returns 0 when the budget ran out and 1 when every probe found solid ground. It returns 2
// otherwise: no world, a trace that misses or lands deeper than the cube, or non-solid material
// above the hit. n = size / kProbeStep, truncated, so a cube of 16384 takes a 4 by 4 grid of
// probes at steps of 4096 from its minimum x, y corner, and a cube narrower than 4096 takes none
// and reports 1.
int32_t DiscardTerrainAreaTask_FindCubeStatus(QTask* task, double size, const Real64x3* centre) {
    World* world = World_ptActiveWorld;
    if (!world) return 2;
    const int64_t n = static_cast<int64_t>(size / kProbeStep);
    // Each trace starts on the cube's top face and reaches down one edge length, to its bottom
    // face.
    Real64x3 probe{centre->x - size * 0.5, centre->y - size * 0.5, centre->z + size * 0.5};
    const double depth = -size;
    for (int64_t i = 0; i < n; ++i, probe.x += kProbeStep) {
        probe.y = centre->y - size * 0.5;
        for (int64_t j = 0; j < n; ++j, probe.y += kProbeStep) {
            if (!TakeProbe(task)) return 0;
            TraceLinesResult hit{};
            World_GetNextZ(world, &hit, &probe, 1, &depth, QTASK_EVENT_NULL, nullptr, 0x80000000u);
            if (!hit.isHit || hit.fDistance > size) return 2;
            // Material is sampled a little above the hit; solidity 0 there means the cube holds
            // open space and must split.
            const Real64x3 above{hit.vHitPoint.x, hit.vHitPoint.y, hit.vHitPoint.z + kAboveGround};
            GameMaterial* material = nullptr;
            World_GetMaterial(world, &material, &above, 1, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFFu);
            if (GameMaterial_GetSolidity(material) == 0.0f) return 2;
        }
    }
    return 1;
}

void DiscardTerrainAreaTask_CreateDiscardTerrainTasksRecursive(QTask* task, int32_t level, double size,
                                                               const Real64x3* centre) {
    DiscardTerrainArea* a = AsArea(task);
    // Past nMaxLevel nothing is made, so a mixed cube at the deepest level ends empty.
    if (level > a->nMaxLevel || a->isBudgetWarned) return;
    const int32_t status = DiscardTerrainAreaTask_FindCubeStatus(task, size, centre);
    if (status == 0) return;
    if (status == 1) {
        DiscardTerrainTask_New(task, centre, level);
        return;
    }
    // Example: size 16384 at centre (0, 0, 0) gives children of edge 8192 centred at (±4096,
    // ±4096, ±4096), since each offset is (fraction − 0.5) × size.
    const double half = std::trunc(size / 2.0);
    for (int32_t i = 0; i < 8; ++i) {
        const Real64x3 child{centre->x + kChildX[i] * size - 0.5 * size, centre->y + kChildY[i] * size - 0.5 * size,
                             centre->z + kChildZ[i] * size - 0.5 * size};
        DiscardTerrainAreaTask_CreateDiscardTerrainTasksRecursive(task, level + 1, half, &child);
    }
}

void* DiscardTerrainAreaTask_GetCameraTargetInfoHandler(QTask* task, void* context) {
    DiscardTerrainArea* a = AsArea(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = PositionOf(a);
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Distance is 2^30 shifted right by the level, e.g. 262144 at level 12; levels outside 0 to 30
    // give 0.
    info->fDistance = a->nLevel >= 0 && a->nLevel < 31 ? static_cast<float>(1u << 30 >> a->nLevel) : 0.0f;
    info->zName = nullptr;
    return nullptr;
}

void DiscardTerrainAreaTask_Open() {
    DiscardTerrainAreaModule& m = DiscardTerrainAreaTask_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("DiscardTerrainArea", sizeof(DiscardTerrainArea), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, DiscardTerrainAreaTask_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, DiscardTerrainAreaTask_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    // Unlike the discard rectangles, the parameter events are linked without checking that the
    // parameter modules are present.
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  DiscardTerrainAreaTask_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  DiscardTerrainAreaTask_UpdateInternalDataHandler);
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(DiscardTerrainArea, tRigid.tModelObj.tDynCubeObj.tQObj.vPosition),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(DiscardTerrainArea, nLevel), Level_GetParameterTypeint32(), "Level", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(DiscardTerrainArea, nMaxLevel), Level_GetParameterTypeint32(),
                                   "Max Level", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(DiscardTerrainArea, isCreate),
                                                   Level_GetParameterTypebool8(), "Create cubes", 7, nullptr);
}

void DiscardTerrainAreaTask_Close() {
    DiscardTerrainAreaModule& m = DiscardTerrainAreaTask_t;
    // Frees what was made, then resets so that a repeated Close does nothing.
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = DiscardTerrainAreaModule{};
}

QTaskType DiscardTerrainAreaTask_GetQTaskType() { return DiscardTerrainAreaTask_t.eType; }
