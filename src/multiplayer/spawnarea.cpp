/*
 * Registers the spawn-area task type and keeps every created area in one module list, together
 * with the current active area and two per-side index counters. The create handler fills in
 * defaults, takes an ID from the net manager and appends the area. The internal-data handler then
 * numbers the area within its side and derives its half size and world-aligned bounds. Queries
 * walk either the whole list or, in the "active" variants, only the areas under the mission
 * objectives that currently count for a team.
 */
#include "multiplayer/spawnarea.h"

#include <cstddef>

#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "script/symbol.h"
#include "presentation/uilink.h"

namespace {

constexpr uint8_t kParameterFlags = 7;
constexpr int32_t kObjectives = 3;
constexpr Real32x9 kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// State shared by all areas; SpawnArea_Open and SpawnArea_Close replace it wholesale.
struct SpawnAreaModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    List tAreas{};
    QTask* ptActive = nullptr;
    // Only SpawnArea_ResetIndexes and the module resets put these back to 1, so indexes keep
    // growing across repeated updates.
    int32_t anIndex[2] = {1, 1};  // side 0; every other team value
};

SpawnAreaModule SpawnArea_t;

// Works only because tQTask is the first member of SpawnArea, so a task pointer and its area share
// one address.
SpawnArea* AsArea(QTask* task) { return reinterpret_cast<SpawnArea*>(task); }
// Recovers the area from its embedded list node by subtracting the node's offset.
SpawnArea* AreaOf(Node* link) {
    return reinterpret_cast<SpawnArea*>(reinterpret_cast<char*>(link) - offsetof(SpawnArea, tLink));
}

// The defaults make a 4096-unit cube at the origin with identity orientation and no team. The
// first area created becomes active when none is set.
void* CreateHandler(QTask* task, void*) {
    SpawnArea* a = AsArea(task);
    a->vBoxMin = a->vBoxMax = a->vPosition = a->vCameraPosition = Real64x3{0.0, 0.0, 0.0};
    a->tOrientation = a->tCameraOrientation = kIdentity;
    a->vDimensions = Real32x3{4096.0f, 4096.0f, 4096.0f};
    a->vHalfSize = Real32x3{2048.0f, 2048.0f, 2048.0f};
    a->nTeam = -1;
    a->nIndex = 0;
    a->nID = NetManager_GetSpawnAreaID();
    List_AddTail(&SpawnArea_t.tAreas, &a->tLink);
    if (!SpawnArea_t.ptActive) SpawnArea_t.ptActive = task;
    return nullptr;
}

// When the active area is deleted, the slot is left empty rather than handed to another area, so
// the active variants find nothing until one is set.
void* DeleteHandler(QTask* task) {
    Node_Remove(&AsArea(task)->tLink);
    if (SpawnArea_t.ptActive == task) SpawnArea_t.ptActive = nullptr;
    return nullptr;
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SpawnArea_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalDataHandler(QTask* task, void*) {
    SpawnArea* a = AsArea(task);
    // Each call takes the next number from the side's counter, so updating an area again gives it
    // a new index. For example, two team-0 areas updated once after a reset get 1 and 2.
    a->nIndex = SpawnArea_t.anIndex[a->nTeam == 0 ? 0 : 1]++;
    a->vHalfSize = Real32x3{a->vDimensions.x * 0.5f, a->vDimensions.y * 0.5f, a->vDimensions.z * 0.5f};
    const Real32x9& m = a->tOrientation;
    const float h[3] = {a->vHalfSize.x, a->vHalfSize.y, a->vHalfSize.z};
    // Bits 0, 1 and 2 of the corner number pick the sign of the x, y and z half sizes, so corner 5
    // (binary 101) is (+hx, -hy, +hz). Each corner is rotated by the orientation rows and moved to
    // the position, and the bounds grow to hold all eight corners.
    for (int32_t corner = 0; corner < 8; ++corner) {
        const double c[3] = {(corner & 1) ? h[0] : -h[0], (corner & 2) ? h[1] : -h[1], (corner & 4) ? h[2] : -h[2]};
        const Real64x3 w{m.m00 * c[0] + m.m01 * c[1] + m.m02 * c[2] + a->vPosition.x,
                         m.m10 * c[0] + m.m11 * c[1] + m.m12 * c[2] + a->vPosition.y,
                         m.m20 * c[0] + m.m21 * c[1] + m.m22 * c[2] + a->vPosition.z};
        // The first corner seeds both bounds, so no sentinel values are needed.
        if (corner == 0) {
            a->vBoxMin = a->vBoxMax = w;
            continue;
        }
        a->vBoxMin = Real64x3{w.x < a->vBoxMin.x ? w.x : a->vBoxMin.x, w.y < a->vBoxMin.y ? w.y : a->vBoxMin.y,
                              w.z < a->vBoxMin.z ? w.z : a->vBoxMin.z};
        a->vBoxMax = Real64x3{w.x > a->vBoxMax.x ? w.x : a->vBoxMax.x, w.y > a->vBoxMax.y ? w.y : a->vBoxMax.y,
                              w.z > a->vBoxMax.z ? w.z : a->vBoxMax.z};
    }
    return nullptr;
}

bool IsOfSide(const SpawnArea* a, int32_t team) { return team == -1 || a->nTeam == team; }

// Calls fn on every area that counts now for the team, until it answers true.
template <typename Fn>
bool ForEachCountingArea(int32_t team, Fn fn) {
    // Without an active area nothing counts, even when objectives hold areas.
    if (!SpawnArea_t.ptActive) return false;
    const QTaskType type = SpawnArea_t.eType;
    const bool isDefending = team == NetMission_GetDefendingTeam();
    const int32_t current = NetMission_GetCurrentObjective();
    // Defenders count the areas of all three objectives, and other teams only those up to the
    // current one. With current objective 2, attackers see objectives 1 and 2. Only areas found as
    // children of an objective are visited.
    for (int32_t order = 1; order <= kObjectives; ++order) {
        QTask* objective = NetMission_GetObjective(order);
        if (!objective || !(isDefending || current >= order)) continue;
        for (QTask* t = QTask_GetFirstChildOfType(objective, type); t; t = QTask_GetNextSiblingOfType(t, type))
            if (IsOfSide(AsArea(t), team) && fn(t)) return true;
    }
    return false;
}

}  // namespace

QTaskType SpawnArea_GetQTaskType() { return SpawnArea_t.eType; }
int32_t SpawnArea_GetTeam(QTask* area) { return AsArea(area)->nTeam; }
const Real64x3* SpawnArea_GetPos(QTask* area) { return &AsArea(area)->vPosition; }
const Real64x3* SpawnArea_GetCameraPosition(QTask* area) { return &AsArea(area)->vCameraPosition; }
const Real32x9* SpawnArea_GetCameraOrientation(QTask* area) { return &AsArea(area)->tCameraOrientation; }
int32_t SpawnArea_GetID(QTask* area) { return AsArea(area)->nID; }
void SpawnArea_SetActiveAreaTask(QTask* area) { SpawnArea_t.ptActive = area; }
QTask* SpawnArea_GetActiveAreaTask() { return SpawnArea_t.ptActive; }
int32_t SpawnArea_GetActiveAreaIndex() { return SpawnArea_t.ptActive ? AsArea(SpawnArea_t.ptActive)->nIndex : 0; }
void SpawnArea_ResetIndexes() { SpawnArea_t.anIndex[0] = SpawnArea_t.anIndex[1] = 1; }

int32_t SpawnArea_IsInsideArea(QTask* area, const Real64x3* position) {
    // A null area or position counts as outside.
    if (!area || !position) return 0;
    const SpawnArea* a = AsArea(area);
    const double d[3] = {position->x - a->vPosition.x, position->y - a->vPosition.y, position->z - a->vPosition.z};
    const Real32x9& m = a->tOrientation;
    // Local coordinates: the offset along each column (local axis).
    const double local[3] = {d[0] * m.m00 + d[1] * m.m10 + d[2] * m.m20, d[0] * m.m01 + d[1] * m.m11 + d[2] * m.m21,
                             d[0] * m.m02 + d[1] * m.m12 + d[2] * m.m22};
    // Multiplying by the transpose undoes the rotation applied to the corners in
    // UpdateInternalDataHandler when the orientation is orthonormal. With a half size of 2048, a
    // local 2048 is inside and 2048.5 is outside.
    const float half[3] = {a->vHalfSize.x, a->vHalfSize.y, a->vHalfSize.z};
    for (int32_t i = 0; i < 3; ++i)
        if (local[i] < -half[i] || local[i] > half[i]) return 0;
    return 1;
}

int32_t SpawnArea_isInsideAnyActiveSpawnAreaForTeam(int32_t team, const Real64x3* position) {
    return ForEachCountingArea(team, [position](QTask* t) { return SpawnArea_IsInsideArea(t, position) != 0; }) ? 1
                                                                                                                : 0;
}

// Unlike the active variant, checks every created area, whatever its objective and whether or not
// any area is active.
int32_t SpawnArea_isInsideAnySpawnAreaForTeam(int32_t team, const Real64x3* position) {
    for (Node* n = List_First(&SpawnArea_t.tAreas); n; n = Node_Next(n)) {
        SpawnArea* a = AreaOf(n);
        if (IsOfSide(a, team) && SpawnArea_IsInsideArea(&a->tQTask, position)) return 1;
    }
    return 0;
}

// The marker is drawn upright whatever the area's orientation. Its size averages the x and y half
// sizes, so dimensions 4096 by 8192 give 3072, and the team doubles as the marker colour.
void SpawnArea_DrawComputerObject(QTask* area, ComputerObjectInfo* info) {
    static const Real32x9 upright = kIdentity;
    if (!area || !info) return;
    const SpawnArea* a = AsArea(area);
    info->ptPos = &a->vPosition;
    info->ptOrientation = &upright;
    info->vSize = (a->vHalfSize.x + a->vHalfSize.y) * 0.5f;
    info->eMarker = 0;
    info->eMarkerColor = a->nTeam;
    ComputerObject_DrawMarker(info);
}

void SpawnArea_DrawAllActiveComputerObjects(ComputerObjectInfo* info, int32_t team) {
    // The callback answers false, so the walk never stops early.
    ForEachCountingArea(team, [info](QTask* t) {
        SpawnArea_DrawComputerObject(t, info);
        return false;
    });
}

void SpawnArea_DrawAllComputerObjects(ComputerObjectInfo* info, int32_t team) {
    for (Node* n = List_First(&SpawnArea_t.tAreas); n; n = Node_Next(n))
        if (IsOfSide(AreaOf(n), team)) SpawnArea_DrawComputerObject(&AreaOf(n)->tQTask, info);
}

QTask* SpawnArea_GetSpawnAreaFromID(int32_t id) {
    // The first area with a matching ID wins.
    for (Node* n = List_First(&SpawnArea_t.tAreas); n; n = Node_Next(n))
        if (AreaOf(n)->nID == id) return &AreaOf(n)->tQTask;
    return nullptr;
}

void SpawnArea_Open() {
    SpawnAreaModule& t = SpawnArea_t;
    // Wipes all module state, including any areas still listed.
    t = SpawnAreaModule{};
    List_Init(&t.tAreas);
    // Spawn areas derive from the editor rigid-object type when it exists, and from the base task
    // type otherwise.
    QTaskType parent = EditorRigidObj_GetQTaskType();
    if (parent == QTASK_TYPE_UNDEFINED) parent = QTask_GetBaseQTaskType();
    t.eType = QTask_NewQTaskType("SpawnArea", sizeof(SpawnArea), parent, 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, DeleteHandler);
    // Without the parameter-list event, UpdateInternalDataHandler is never linked, so bounds, half
    // size and indexes keep their creation defaults and the type is not saved.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      UpdateInternalDataHandler);
        ParameterList* list = ParameterList_New(6);
        // Each parameter is bound to a SpawnArea field by its offset, and the list returned by
        // each add replaces the previous pointer.
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, vPosition), Level_GetParameterTypeObjectPos(),
                                          "Position", kParameterFlags, nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, tOrientation),
                                          Level_GetParameterTypeReal32x9(), "Orientation", kParameterFlags, nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, vDimensions), Level_GetParameterTypeReal32x3(),
                                          "Dimentions", kParameterFlags, nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, vCameraPosition),
                                          Level_GetParameterTypeObjectPos(), "Camera Position", kParameterFlags,
                                          nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, tCameraOrientation),
                                          Level_GetParameterTypeReal32x9(), "Camera Orientation", kParameterFlags,
                                          nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnArea, nTeam), Level_GetParameterTypeint32(), "Team",
                                          kParameterFlags, nullptr);
        t.ptParameterList = list;
        Level_SetQTaskTypeSaved(t.eType);
    }
    Script_RegisterConst("TASKTYPE_SPAWNAREA", t.eType);
}

void SpawnArea_Close() {
    SpawnAreaModule& t = SpawnArea_t;
    // The areas' list nodes are not unlinked here; the module reset drops the list.
    Script_RemoveSymbol("TASKTYPE_SPAWNAREA");
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t = SpawnAreaModule{};
}
