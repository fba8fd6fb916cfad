/*
 * Registers the spawn-point task type and keeps every created point in a module list for lookup by
 * ID. Points sit as children of a spawn area. SpawnPoint_GetSpawnPoint picks the area's least
 * recently used child, and SpawnPoint_Use stamps it from a shared counter, so successive spawns
 * rotate through an area's points. After a level load, each point's gamma is turned to face its
 * objective, which it reaches through its parent area.
 */
#include "multiplayer/spawnpoint.h"

#include <cmath>
#include <cstddef>

#include "foundation/random.h"
#include "level/gamestate.h"
#include "models/attach.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnarea.h"
#include "script/symbol.h"
#include "presentation/uilink.h"

namespace {

constexpr uint8_t kParameterFlags = 7;
constexpr int32_t kObjectives = 3;

struct SpawnPointModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    List tPoints{};
    // Starts at 1 so that any used point ranks after a fresh point, whose stamp is 0.
    int32_t nUseCounter = 1;
};

SpawnPointModule SpawnPoint_t;

SpawnPoint* AsPoint(QTask* task) { return reinterpret_cast<SpawnPoint*>(task); }
SpawnPoint* PointOf(Node* link) {
    return reinterpret_cast<SpawnPoint*>(reinterpret_cast<char*>(link) - offsetof(SpawnPoint, tLink));
}

// New points start at the origin with gamma 0 and count as never used.
void* CreateHandler(QTask* task, void*) {
    SpawnPoint* p = AsPoint(task);
    p->vPosition = Real64x3{0.0, 0.0, 0.0};
    p->fGamma = 0.0f;
    p->nLastUse = 0;
    p->nID = NetManager_GetSpawnPointID();
    List_AddTail(&SpawnPoint_t.tPoints, &p->tLink);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    Node_Remove(&AsPoint(task)->tLink);
    return nullptr;
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SpawnPoint_t.ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType SpawnPoint_GetQTaskType() { return SpawnPoint_t.eType; }

QTask* SpawnPoint_GetSpawnPoint(QTask* area) {
    if (!area) return nullptr;
    const QTaskType type = SpawnPoint_t.eType;
    QTask* best = nullptr;
    for (QTask* t = QTask_GetFirstChildOfType(area, type); t; t = QTask_GetNextSiblingOfType(t, type))
        if (!best || AsPoint(t)->nLastUse < AsPoint(best)->nLastUse) best = t;
    return best;
}

void SpawnPoint_Use(QTask* point) {
    // Each use takes a larger stamp, which makes the point just used that area's last choice.
    if (point) AsPoint(point)->nLastUse = SpawnPoint_t.nUseCounter++;
}

int32_t SpawnPoint_GetID(QTask* point) { return AsPoint(point)->nID; }

QTask* SpawnPoint_GetSpawnPointFromID(int32_t id) {
    for (Node* n = List_First(&SpawnPoint_t.tPoints); n; n = Node_Next(n))
        if (PointOf(n)->nID == id) return &PointOf(n)->tQTask;
    return nullptr;
}

void SpawnPoint_GetPositionAndOrientation(Real64x3* position, float* gamma, QTask* point) {
    if (!point) return;
    if (position) *position = AsPoint(point)->vPosition;
    if (gamma) *gamma = AsPoint(point)->fGamma;
}

void* SpawnPoint_PointTowardsObjective(QTask* point) {
    SpawnPoint* p = AsPoint(point);
    // The point's parent is taken as its area and the area's parent as its objective. Without a
    // grandparent, gamma is left unchanged.
    QTask* area = point->ptParent;
    QTask* objective = area ? area->ptParent : nullptr;
    if (!objective) return nullptr;
    int32_t order = 0;
    // The objective's position among the mission's three, or 0 when it is none of them, which
    // yields no targets.
    for (int32_t k = 1; k <= kObjectives && !order; ++k)
        if (NetMission_GetObjective(k) == objective) order = k;
    Random* random = GameState_GetRandomState();
    // Without random state the coin is 1, which always picks the first target.
    const uint32_t coin = random ? Random_GetRandomNumberBelowLimit(random, 2) : 1;
    Real64x3 first{}, further{};
    const int32_t targets = order ? ComputerHilight_GetEnumObjectivePos(&first, &further, order) : 0;
    if (targets < 1) return nullptr;
    // With two targets, a coin of 0 picks the further one.
    const Real64x3& target = (targets == 1 || coin == 1) ? first : further;
    Real32x3 d{static_cast<float>(target.x - p->vPosition.x), static_cast<float>(target.y - p->vPosition.y),
               static_cast<float>(target.z - p->vPosition.z)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A point exactly on its target keeps its gamma, which avoids dividing by zero.
    if (length == 0.0f) return nullptr;
    d = Real32x3{d.x / length, d.y / length, d.z / length};
    float alpha = 0.0f, gamma = 0.0f;
    Real32x3_GetAngles(&d, &alpha, &gamma);
    // The direction's angle is shifted by a quarter turn to give the stored gamma.
    p->fGamma = gamma - REAL32_PI_HALF;
    return nullptr;
}

void SpawnPoint_Open() {
    SpawnPointModule& t = SpawnPoint_t;
    t = SpawnPointModule{};
    List_Init(&t.tPoints);
    t.eType = QTask_NewQTaskType("SpawnPoint", sizeof(SpawnPoint), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, CreateHandler);
    // Run and attachment-update events are linked to the null handler.
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, DeleteHandler);
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
        ParameterList* list = ParameterList_New(2);
        list = ParameterList_AddParameter(list, offsetof(SpawnPoint, vPosition), Level_GetParameterTypeObjectPos(),
                                          "Position", kParameterFlags, nullptr);
        list = ParameterList_AddParameter(list, offsetof(SpawnPoint, fGamma), Level_GetParameterTypeAngle(), "Gamma",
                                          kParameterFlags, nullptr);
        t.ptParameterList = list;
        Level_SetQTaskTypeSaved(t.eType);
    }
    // Aiming runs only when the level offers the after-load event; otherwise the saved gamma
    // stands.
    if (Level_GetUpdateInternalDataAfterLoadEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Level_GetUpdateInternalDataAfterLoadEvent(),
                                               SpawnPoint_PointTowardsObjective);
    if (Attach_GetUpdateAttachmentEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Attach_GetUpdateAttachmentEvent(), QTask_NullHandlerNoContext);
    Script_RegisterConst("TASKTYPE_SPAWNPOINT", t.eType);
}

void SpawnPoint_Close() {
    SpawnPointModule& t = SpawnPoint_t;
    Script_RemoveSymbol("TASKTYPE_SPAWNPOINT");
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t = SpawnPointModule{};
}
