/*
 * Each DiscardTerrain task is one cube of the world's cube tree, built on the editor rigid object
 * type, carrying a marker model scaled to the cube and registered as a dynamic cube object with
 * the world. Position and Level come from DiscardTerrainTask_New or from the parameter list. Every
 * update-internal-data event snaps the position to the cube of that level, rescales the marker and
 * moves the registration to the new box. Ground-material requests then clear pending points inside
 * that box. One static module record holds the type, the parameter list and the discard flag, and
 * Open must run before any cube is made.
 */
#include "environment/discardterraintask.h"

#include <cstddef>
#include <initializer_list>

#include "environment/terrainpatch.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "models/mtp.h"
#include "presentation/qcube.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Radius for the first registration, which is made before a snapped box exists; at the 4096 units
// per metre that the marker size implies, this is one metre.
constexpr float kMarkerRadius = 4096.0f;
constexpr double kMarkerSize = 8601.6;  // the marker model's edge, 2.1 m

// Module-wide state, filled by Open and reset to these defaults by Close.
struct DiscardTerrainModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // Set only by the enter-immediately handler and cleared only by Close, so it is one flag
    // shared by all cubes, not one per cube.
    int32_t isDiscard = 0;  // QCube_isDiscard: set when a traversal enters a discarded cube
};

DiscardTerrainModule DiscardTerrainTask_t;

// Open registers this type at sizeof(DiscardTerrain), so the cast reads a whole record; use it
// only on tasks of this type.
DiscardTerrain* AsCube(QTask* task) { return reinterpret_cast<DiscardTerrain*>(task); }

// Leaves the cube at the origin with level 10 and an all-zero box until New or the loader sets
// Position and Level and an update follows. Registration uses a radius because no box exists yet,
// and it is skipped when no world is active.
void* DiscardTerrainTask_CreateHandler(QTask* task, void*) {
    DiscardTerrain* d = AsCube(task);
    d->vPosition = d->vCubeMin = d->vCubeMax = d->vCubeCentre = Real64x3{0.0, 0.0, 0.0};
    d->nLevel = 10;
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, MTP_GetLODVirModelExists("vexor"));
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, &d->vPosition, kMarkerRadius,
                                                       DYNCUBEOBJ_REGISTRATION_CLASS);
    return nullptr;
}

void* DiscardTerrainTask_UpdateInternalDataHandler(QTask* task, void* context) {
    DiscardTerrain* d = AsCube(task);
    World* world = World_ptActiveWorld;
    // A failed snap, at a level outside the terrain patch range, keeps the previous box, scale and
    // registration untouched.
    if (!TerrainPatch_SnapToCube(world, &d->vPosition, d->nLevel, &d->vCubeMin, &d->vCubeMax, &d->vCubeCentre)) {
        LDebug_Warning("Discarded terrain cube at level %d is outside %d to %d and stays inert.", d->nLevel,
                       TERRAINPATCH_MIN_LEVEL, TERRAINPATCH_MAX_LEVEL);
        return nullptr;
    }
    // The marker scale is the box edge over the model edge: an edge of 17203.2 gives 2.0, and an
    // edge of 8601.6 gives 1.0.
    const float scale = static_cast<float>((d->vCubeMax.x - d->vCubeMin.x) / kMarkerSize);
    d->tRigid.tModelObj.vScale = Real32x3{scale, scale, scale};
    // Only registered cubes are moved; registration happens in the create handler or in the
    // register handler below.
    if (world && DynCubeObj_IsRegistered(task))
        World_MoveDynCubeObjMinMaxXYZ(world, task, &d->vCubeCentre, &d->vCubeMin, &d->vCubeMax);
    // The level loader updates every task itself.
    if (!context || *static_cast<const int32_t*>(context) == 0)
        QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return nullptr;
}

// Clears the pending flag of each request point that lies inside the box, reading at most
// WORLD_MATERIAL_MAX_POINTS points; points outside keep their flag.
void* DiscardTerrainTask_GetMaterialHandler(QTask* task, void* context) {
    const DiscardTerrain* d = AsCube(task);
    auto* request = static_cast<GetMaterialRequest*>(context);
    for (int32_t i = 0; i < request->nPoints && i < WORLD_MATERIAL_MAX_POINTS; ++i) {
        // Because of the open and closed ends, a point on a face that two neighbouring cubes share
        // falls in just one of them: with a box from 0 to 8 in x, x = 8 is inside and x = 0 is
        // not.
        const Real64x3& p = request->ptPoints[i];
        // Open below, closed above.
        if (d->vCubeMin.x < p.x && p.x <= d->vCubeMax.x && d->vCubeMin.y < p.y && p.y <= d->vCubeMax.y &&
            d->vCubeMin.z < p.z && p.z <= d->vCubeMax.z)
            request->aisPending[i] = 0;
    }
    return nullptr;
}

// Does nothing without a world. Otherwise it registers the cube on first use and then always moves
// it to its current box, which is all zero if no update has snapped it yet.
void* DiscardTerrainTask_RegisterHandler(QTask* task, void* context) {
    DiscardTerrain* d = AsCube(task);
    World* world = static_cast<DynCubeObjRegisterRequest*>(context)->ptWorld;
    if (!world) return nullptr;
    if (!DynCubeObj_IsRegistered(task))
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &d->vPosition, kMarkerRadius,
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
    World_MoveDynCubeObjMinMaxXYZ(world, task, &d->vCubeCentre, &d->vCubeMin, &d->vCubeMax);
    return nullptr;
}

void* DiscardTerrainTask_RemoveHandler(QTask* task, void* context) {
    // Without a request, the cube is removed from whichever world is active at that moment.
    World* world = context ? static_cast<DynCubeObjRemoveRequest*>(context)->ptWorld : World_ptActiveWorld;
    if (world) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

void* DiscardTerrainTask_DeleteHandler(QTask* task) {
    // Removes the cube from the active world, not from a stored one; nothing is removed when no
    // world is active.
    if (World_ptActiveWorld) World_RemoveDynCubeObj(World_ptActiveWorld, task);
    return nullptr;
}

void* DiscardTerrainTask_EnterHandler(QTask*, void*) { return nullptr; }

void* DiscardTerrainTask_EnterImmediatelyHandler(QTask*, void*) {
    DiscardTerrainTask_t.isDiscard = 1;
    return nullptr;
}

void* DiscardTerrainTask_DynCubeObjInGameEvalHandler(QTask*, void* context) {
    // Writes null into the caller's slot when a slot is given.
    if (context) *static_cast<void**>(context) = nullptr;
    return nullptr;
}

void* DiscardTerrainTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DiscardTerrainTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

// Reports the cube position with no velocity and an identity orientation; the view distance halves
// with each level.
void* DiscardTerrainTask_GetCameraTargetInfoHandler(QTask* task, void* context) {
    const DiscardTerrain* d = AsCube(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = d->vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The distance is 2^30 shifted right by the level, for levels 0 to 30: level 10 gives 1048576
    // and level 30 gives 1; any other level gives 0.
    info->fDistance = d->nLevel >= 0 && d->nLevel < 31 ? static_cast<float>(1u << 30 >> d->nLevel) : 0.0f;
    info->zName = nullptr;
    return nullptr;
}

QTask* DiscardTerrainTask_New(QTask* area, const Real64x3* centre, int32_t level) {
    // Allocation is switched on only for the task's creation and then restored to its earlier
    // state, so New also works while allocation is disabled.
    const int32_t allocation = Mem_AllocationEnabled();
    if (!allocation) Mem_EnableAllocation();
    QTask* task = QTask_NewFn(area, DiscardTerrainTask_t.eType, nullptr);
    if (!allocation) Mem_DisableAllocation();
    DiscardTerrain* d = AsCube(task);
    // Level and position overwrite the create handler's defaults. The update then snaps the box
    // and scales the marker at once, and because its context is null it also updates the children.
    d->nLevel = level;
    d->vPosition = *centre;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return task;
}

int32_t DiscardTerrainTask_IsDiscard() { return DiscardTerrainTask_t.isDiscard; }

void DiscardTerrainTask_Open() {
    // The type derives from the editor rigid object type, and the four query events in the loop
    // get a null handler. The parameter list saves Position and Level with flags 7; each
    // AddParameter returns the list to use from then on.
    DiscardTerrainModule& m = DiscardTerrainTask_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("DiscardTerrain", sizeof(DiscardTerrain), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, DiscardTerrainTask_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, DiscardTerrainTask_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER_IMMEDIATELY, DiscardTerrainTask_EnterImmediatelyHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, DiscardTerrainTask_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DiscardTerrainTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  DiscardTerrainTask_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  DiscardTerrainTask_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCube_GetDynCubeObjInGameEvalQTaskEvent(),
                                  DiscardTerrainTask_DynCubeObjInGameEvalHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_MATERIAL, DiscardTerrainTask_GetMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), DiscardTerrainTask_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), DiscardTerrainTask_RegisterHandler);
    for (QTaskEvent event : {QCube_GetGetClosestVertexQTaskEvent(), QTaskEvent(QTASK_EVENT_TRACE_LINES),
                             QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), QTaskEvent(QTASK_EVENT_GET_NEXT_Z)})
        QTask_LinkQTaskEventHandlerFn(t, event, nullptr);
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameter(l, offsetof(DiscardTerrain, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(DiscardTerrain, nLevel), Level_GetParameterTypeint32(),
                                                   "Level", 7, nullptr);
}

void DiscardTerrainTask_Close() {
    DiscardTerrainModule& m = DiscardTerrainTask_t;
    // Frees the list and the type when present and resets the module to its defaults, so Open may
    // run again.
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = DiscardTerrainModule{};
}

QTaskType DiscardTerrainTask_GetQTaskType() { return DiscardTerrainTask_t.eType; }
