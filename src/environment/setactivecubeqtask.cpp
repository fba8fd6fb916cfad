/*
 * Registers the CubeModifier task type on the editor rigid object type and keeps a table of up to
 * SETACTIVECUBE_MAX live modifiers. Creating a modifier claims the first free table entry, and
 * deleting it frees that entry. Applying parameters snaps the modifier's position to the cube of
 * its level and stores the cube's corners. As a camera target, a modifier reports its position
 * with a viewing distance that halves at each level.
 */
#include "environment/setactivecubeqtask.h"

#include <cstddef>

#include "environment/terrainpatch.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

// The table holds null for free entries; lookups go through SetActiveCubeQTask_GetActiveQTask.
struct SetActiveCubeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* aptActiveQTask[SETACTIVECUBE_MAX] = {};
};

SetActiveCubeModule SetActiveCubeQTask_t;

CubeModifier* AsModifier(QTask* task) { return reinterpret_cast<CubeModifier*>(task); }

void* SetActiveCubeQTask_CreateHandler(QTask* task, void*) {
    // Binds the modifier to the world that is active at creation and starts it at level 10 with an
    // empty expression.
    CubeModifier* m = AsModifier(task);
    m->ptWorld = World_ptActiveWorld;
    m->vPosition = m->vCubeMin = m->vCubeMax = Real64x3{0.0, 0.0, 0.0};
    m->nLevel = 10;
    m->zExpression[0] = 0;
    // A 101st modifier lives without an entry: the table has none for it.
    for (QTask*& entry : SetActiveCubeQTask_t.aptActiveQTask)
        if (!entry) {
            entry = task;
            break;
        }
    return nullptr;
}

// Clears every entry holding the task; a modifier that never got an entry leaves the table
// unchanged.
void* SetActiveCubeQTask_DeleteHandler(QTask* task) {
    for (QTask*& entry : SetActiveCubeQTask_t.aptActiveQTask)
        if (entry == task) entry = nullptr;
    return nullptr;
}

// On success the corners are replaced by the cube's corners. On failure they keep their previous
// values, and a warning names the allowed level range.
void* SetActiveCubeQTask_UpdateInternalDataHandler(QTask* task, void*) {
    CubeModifier* m = AsModifier(task);
    Real64x3 centre;
    if (!TerrainPatch_SnapToCube(World_ptActiveWorld, &m->vPosition, m->nLevel, &m->vCubeMin, &m->vCubeMax, &centre))
        LDebug_Warning("Cube modifier at level %d is outside %d to %d and keeps its corners.", m->nLevel,
                       TERRAINPATCH_MIN_LEVEL, TERRAINPATCH_MAX_LEVEL);
    return nullptr;
}

// Fills the caller's CameraTargetInfo with the modifier's position, no velocity and no name. The
// distance is four times 2^30 shifted right by the level, for levels 0 to 30 only, and 0
// otherwise: level 10 gives 2^20 * 4 = 4194304.
void* SetActiveCubeQTask_GetCameraTargetInfoHandler(QTask* task, void* context) {
    const CubeModifier* m = AsModifier(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = m->vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    info->fDistance = m->nLevel >= 0 && m->nLevel < 31 ? static_cast<float>((1u << 30 >> m->nLevel) * 4.0) : 0.0f;
    info->zName = nullptr;
    return nullptr;
}

void* SetActiveCubeQTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SetActiveCubeQTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

// Resets the module first so the table starts empty, then registers the type and builds the
// three-entry parameter list; the last AddParameter result is the list kept.
void SetActiveCubeQTask_Open() {
    SetActiveCubeModule& m = SetActiveCubeQTask_t;
    m = SetActiveCubeModule{};
    const QTaskType t = m.eType =
        QTask_NewQTaskType("CubeModifier", sizeof(CubeModifier), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SetActiveCubeQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, SetActiveCubeQTask_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SetActiveCubeQTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  SetActiveCubeQTask_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SetActiveCubeQTask_UpdateInternalDataHandler);
    ParameterList* l = ParameterList_New(3);
    l = ParameterList_AddParameter(l, offsetof(CubeModifier, vPosition), Level_GetParameterTypeObjectPos(), "Position",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(CubeModifier, nLevel), Level_GetParameterTypeint32(), "Level", 7,
                                   nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(CubeModifier, zExpression),
                                                   Level_GetParameterTypeString256(), "Expression", 7, nullptr);
}

// Deletes the list and type if present, then resets the module, which also empties the table.
void SetActiveCubeQTask_Close() {
    SetActiveCubeModule& m = SetActiveCubeQTask_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SetActiveCubeModule{};
}

QTaskType SetActiveCubeQTask_GetQTaskType() { return SetActiveCubeQTask_t.eType; }

// Null for an index outside 0 to SETACTIVECUBE_MAX - 1, or for a free entry.
QTask* SetActiveCubeQTask_GetActiveQTask(int32_t index) {
    return index >= 0 && index < SETACTIVECUBE_MAX ? SetActiveCubeQTask_t.aptActiveQTask[index] : nullptr;
}

// Linked to no event: nothing in a cube changes when it is entered.
void* SetActiveCubeQTask_EnterImmediatelyHandler(QTask*, void*) { return nullptr; }
void SetActiveCubeQTask_Write() {}
