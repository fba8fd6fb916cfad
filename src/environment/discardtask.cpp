// Discard rectangles: every live one is in the module list, whatever its
// parent, so that the terrain queries test the point against all of them.
#include "environment/discardtask.h"

#include <algorithm>
#include <cstddef>

#include "environment/terrain.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "world/discard2d.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

// Module-wide state, set by DiscardTask_Open and returned to these defaults by DiscardTask_Close;
// the handlers read it, and DiscardTask_IsDiscardVertex answers 0 while the list is null.
struct DiscardTaskModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eDiscardMesh = QTASK_EVENT_NULL;
    QTaskEvent eUpdateDiscardMesh = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    // Every live rectangle, whatever its parent, up to DISCARDTASK_MAX_TASKS.
    QTaskList* ptQTaskList = nullptr;
};

DiscardTaskModule DiscardTask_t;

// The cast works because DiscardTask begins with its QTask, so the task and its record share an
// address.
DiscardTask* AsDiscard(QTask* task) { return reinterpret_cast<DiscardTask*>(task); }

// The position the bounds are measured from: the first terrain of the active
// world's terrain list, the origin without one.
Real64x3 ReferencePosition() {
    Real64x3 position{0.0, 0.0, 0.0};
    const World* world = World_ptActiveWorld;
    if (world && world->ptTerrainQTaskList && QTaskList_GetCount(world->ptTerrainQTaskList))
        Terrain_GetPos(QTaskList_Get(world->ptTerrainQTaskList, 0), &position);
    return position;
}

// Writes the bounds that DiscardTask_IsDiscardVertex tests, relative to ReferencePosition and in
// float, while the mesh corners from DiscardTask_UpdateCorners stay absolute and double. Only x
// and y are bounded; z is kept in vRelativePosition, but no bound uses it.
void UpdateBounds(DiscardTask* d) {
    const Real64x3 reference = ReferencePosition();
    d->vRelativePosition = Real32x3{static_cast<float>(d->vPosition.x - reference.x),
                                    static_cast<float>(d->vPosition.y - reference.y),
                                    static_cast<float>(d->vPosition.z - reference.z)};
    // Half extents in world units: a 5 m wide rectangle reaches 2.5 times TERRAIN_UNITS_PER_METRE
    // on each side of its centre.
    const float hx = d->fWidth * TERRAIN_UNITS_PER_METRE * 0.5f;
    const float hy = d->fHeight * TERRAIN_UNITS_PER_METRE * 0.5f;
    d->fMinX = d->vRelativePosition.x - hx;
    d->fMaxX = d->vRelativePosition.x + hx;
    d->fMinY = d->vRelativePosition.y - hy;
    d->fMaxY = d->vRelativePosition.y + hy;
}

// Defaults to a 5 by 5 m rectangle at the origin with the Update button pressed, so its first
// internal-data update rebuilds the parent's mesh. It joins the module list at once, before any
// bounds are computed.
void* DiscardTask_CreateHandler(QTask* task, void*) {
    DiscardTask* d = AsDiscard(task);
    d->vPosition = Real64x3{0.0, 0.0, 0.0};
    d->fWidth = d->fHeight = 5.0f;
    d->isUpdate = 1;
    d->isUpdatePending = 0;
    DiscardTask_UpdateCorners(d);
    QTaskList_Register(DiscardTask_t.ptQTaskList, task);
    return nullptr;
}

void* DiscardTask_DeleteHandler(QTask* task) {
    DiscardTask* d = AsDiscard(task);
    // Leaving the list first stops the terrain queries from matching this rectangle during the
    // rebuild below.
    QTaskList_Remove(DiscardTask_t.ptQTaskList, task);
    // Still a child of its parent here: the parent's rebuild asks it again
    // and gets no triangles.
    d->fWidth = d->fHeight = 0.0f;
    DiscardTask_Update(d);
    return nullptr;
}

void* DiscardTask_EnterHandler(QTask*, void*) { return nullptr; }

// The level loader's context starts with a non-zero word: every rectangle
// loaded from a task file rebuilds its parent's mesh.
void* DiscardTask_UpdateInternalDataHandler(QTask* task, void* context) {
    DiscardTask* d = AsDiscard(task);
    DiscardTask_UpdateCorners(d);
    // Every edit refreshes the corners and records a pending rebuild with its time. The rebuild
    // runs now only while loading or when the Update button was pressed, and then clears both
    // flags; otherwise isUpdatePending stays 1 and nUpdateRequestTime keeps this edit's time.
    d->isUpdatePending = 1;
    d->nUpdateRequestTime = Timer_Read();
    const bool isLoading = context && *static_cast<const int32_t*>(context) != 0;
    if (isLoading || d->isUpdate) {
        DiscardTask_Update(d);
        d->isUpdatePending = 0;
        d->isUpdate = 0;
    }
    // The bounds follow every edit, even one whose mesh rebuild is still pending, so the queries
    // see the new rectangle before the mesh does.
    UpdateBounds(d);
    return nullptr;
}

void* DiscardTask_DiscardMeshHandler(QTask* task, void* context) {
    const DiscardTask* d = AsDiscard(task);
    // Written as a negation so that NaN sizes are rejected too; a zero-size rectangle, as the
    // delete handler leaves it, adds no triangles.
    if (!(d->fHeight > 0.0f && d->fWidth > 0.0f)) return nullptr;
    auto* mesh = static_cast<Discard2D*>(context);
    float c[4][2];
    for (int32_t k = 0; k < 4; ++k) {
        c[k][0] = static_cast<float>(d->avCorner[k].x);
        c[k][1] = static_cast<float>(d->avCorner[k].y);
    }
    // With the corner order (+x,+y), (-x,+y), (+x,-y), (-x,-y), triangles (0,1,2) and (1,2,3)
    // share the diagonal from (-x,+y) to (+x,-y) and together cover the rectangle. The corners are
    // absolute x and y, narrowed to float.
    Discard2D_RegisterDiscardTriangle(mesh, c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]);
    Discard2D_RegisterDiscardTriangle(mesh, c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1]);
    return nullptr;
}

void* DiscardTask_GetCameraTargetInfoHandler(QTask* task, void* context) {
    const DiscardTask* d = AsDiscard(task);
    auto* target = static_cast<CameraTargetInfo*>(context);
    target->vPosition = d->vPosition;
    Real32x9_CreateGamma(&target->mOrientation, 0.0f);
    // The camera stands off by the longer side in world units: a 5 by 8 m rectangle gives 8 times
    // TERRAIN_UNITS_PER_METRE.
    target->fDistance = std::max(d->fWidth, d->fHeight) * TERRAIN_UNITS_PER_METRE;
    target->zName = nullptr;
    return nullptr;
}

void* DiscardTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DiscardTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType DiscardTask_GetQTaskType() { return DiscardTask_t.eType; }
QTaskEvent DiscardTask_GetDiscardMeshQTaskEvent() { return DiscardTask_t.eDiscardMesh; }
QTaskEvent DiscardTask_GetUpdateDiscardMeshQTaskEvent() { return DiscardTask_t.eUpdateDiscardMesh; }

int32_t DiscardTask_IsDiscardVertex(const float* point) {
    const QTaskList* list = DiscardTask_t.ptQTaskList;
    if (!list) return 0;
    const float x = point[0], y = point[1];
    // A linear scan over all rectangles. The first whose inclusive bounds hold (x, y) answers 1,
    // so a point on an edge counts as discarded.
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        const DiscardTask* d = AsDiscard(QTaskList_Get(list, i));
        if (d->fMinX <= x && x <= d->fMaxX && d->fMinY <= y && y <= d->fMaxY) return 1;
    }
    return 0;
}

// Example: position (100, 40) with width 2 m and height 4 m gives hx = TERRAIN_UNITS_PER_METRE and
// hy = 2 × TERRAIN_UNITS_PER_METRE, so corner 0 is (100 + hx, 40 + hy) and corner 3 is (100 − hx,
// 40 − hy).
void DiscardTask_UpdateCorners(DiscardTask* d) {
    const double hx = d->fWidth / 2.0 * TERRAIN_UNITS_PER_METRE;
    const double hy = d->fHeight / 2.0 * TERRAIN_UNITS_PER_METRE;
    const double x = d->vPosition.x, y = d->vPosition.y;
    d->avCorner[0] = Real64x2{x + hx, y + hy};
    d->avCorner[1] = Real64x2{x - hx, y + hy};
    d->avCorner[2] = Real64x2{x + hx, y - hy};
    d->avCorner[3] = Real64x2{x - hx, y - hy};
}

void DiscardTask_Update(DiscardTask* d) {
    QTask* parent = d->tQTask.ptParent;
    // A rectangle with no parent, or one under a type that links no UpdateDiscardMesh handler,
    // asks for nothing.
    if (!parent) return;
    if (QTaskEventNoContextFn h = QTask_GetHandler(DiscardTask_t.eUpdateDiscardMesh, parent->nType).pfNoContext)
        h(parent);
}

void DiscardTask_Open() {
    DiscardTaskModule& t = DiscardTask_t;
    // Resetting first lets Close's checks tell which parts were made.
    t = DiscardTaskModule{};
    t.eType = QTask_NewQTaskType("DiscardTask", sizeof(DiscardTask), QTask_GetBaseQTaskType(), 0);
    t.eDiscardMesh = QTask_NewQTaskEventFn(t.eType, "DiscardMesh");
    t.eUpdateDiscardMesh = QTask_NewQTaskEventNoContextFn(t.eType, "UpdateDiscardMesh");
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, DiscardTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, DiscardTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_ENTER, DiscardTask_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_GET_CAMERA_TARGET, DiscardTask_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, t.eDiscardMesh, DiscardTask_DiscardMeshHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t.eType, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    // Without the level's parameter modules (tools that open only the world)
    // the type has no parameters to edit or save.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      DiscardTask_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), DiscardTask_GetParameterListHandler);
        Level_SetQTaskTypeSaved(t.eType);
        const int32_t r32 = Level_GetParameterTypeReal32();
        // Each parameter writes straight into the record at its offsetof. Width and Height are
        // clamped to 0 through 10000 m, and Update is the push button that the internal-data
        // handler reads and clears.
        ParameterList* l = ParameterList_New(5);
        l = ParameterList_AddParameter(l, offsetof(DiscardTask, vPosition), Level_GetParameterTypeObjectPos(),
                                       "Position", 7, nullptr);
        l = ParameterList_AddParameterMinMax(l, offsetof(DiscardTask, fWidth), r32, "Width", 7, 0.0, 10000.0);
        l = ParameterList_AddParameterMinMax(l, offsetof(DiscardTask, fHeight), r32, "Height", 7, 0.0, 10000.0);
        l = ParameterList_AddParameter(l, offsetof(DiscardTask, isUpdate), Level_GetParameterTypePushButton(),
                                       "Update", 6, nullptr);
        t.ptParameterList = l;
    }
    // The list is made whether or not the parameter list was, so rectangles register in either
    // case.
    t.ptQTaskList = QTaskList_New(DISCARDTASK_MAX_TASKS);
}

void DiscardTask_Close() {
    DiscardTaskModule& t = DiscardTask_t;
    // Releases in the reverse order of creation, each part only if it was made, then resets so
    // that a repeated Close does nothing.
    if (t.ptQTaskList) QTaskList_Delete(t.ptQTaskList);
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    if (t.eUpdateDiscardMesh != QTASK_EVENT_NULL) QTask_DeleteQTaskEventNoContext(t.eUpdateDiscardMesh);
    if (t.eDiscardMesh != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(t.eDiscardMesh);
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t = DiscardTaskModule{};
}
