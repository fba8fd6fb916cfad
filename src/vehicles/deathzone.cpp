/*
 * Makes death zones: parts riding on an owner that, on each run, send every human a hit-test event
 * carrying the zone and its movement. When the owner is a vehicle, the movement is the vehicle's
 * velocity. Otherwise it is the zone's own position changes, which the attachment handler sums
 * between runs and the run handler clears. The zone links no function for weapon hits, explosion
 * hits, closest-vertex queries or traced lines, and it never blocks AI sight. DeathZone_Open
 * creates the type and the hit-test event, and DeathZone_Close removes them again.
 */
#include "vehicles/deathzone.h"

#include "ai/aidetection.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "humans/human.h"
#include "models/attach.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "vehicles/train.h"
#include "vehicles/vehicle.h"
#include "presentation/qcube.h"
#include "script/symbol.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_DEATHZONE";

struct DeathZoneModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eHitTest = QTASK_EVENT_NULL;
};
DeathZoneModule DeathZone_t;

// A null task or a base type not yet created counts as not derived, so the checks below hold even
// while the train or vehicle type is undefined.
bool IsDerived(const QTask* task, QTaskType base) {
    return task && base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, base);
}

void* CreateHandler(QTask* zone, void* context) {
    QTask_TriggerBaseHandler(zone, DeathZone_t.eQTaskType, QTASK_EVENT_CREATE, context);
    // Movement starts at zero, so the first run sends only what was gathered after creation.
    DeathZone_Get(zone)->vMovement = {0, 0, 0};
    return nullptr;
}

void* DeleteHandler(QTask* zone) {
    if (World* world = ModelObj_Get(zone)->ptWorld) World_RemoveDynCubeObj(world, zone);
    return nullptr;
}

void* DoesNotBlockSight(QTask*, void* context) {
    static_cast<AIDetectionLineOfSightFilter*>(context)->isBlocking = 0;
    return nullptr;
}

void SendToHumans(QTask* zone, const Real32x3* movement) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans) return;
    // The test points at the caller's movement and lives in this stack frame, so a human must read
    // it during the event and must not keep the pointer.
    DeathZoneHitTest test{zone, &movement->x};
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(humans, i), DeathZone_t.eHitTest, &test);
}

}  // namespace

void* DeathZone_UpdateAttachmentHandler(QTask* zone) {
    // Reading the position before and after the base handler gives the step the attachment made.
    // Steps add up, so moves of 10 and then 5 along x before one run give 15.
    const Real64x3 before = QObj_Get(zone)->vPosition;
    QTask_TriggerBaseHandlerNoContext(zone, DeathZone_t.eQTaskType, Attach_GetUpdateAttachmentEvent());
    const Real64x3& after = QObj_Get(zone)->vPosition;
    Real32x3& m = DeathZone_Get(zone)->vMovement;
    m.x += static_cast<float>(after.x - before.x);
    m.y += static_cast<float>(after.y - before.y);
    m.z += static_cast<float>(after.z - before.z);
    return nullptr;
}

void* DeathZone_RunHandler(QTask* zone) {
    if (GameState_GetGameMode() == 1) return nullptr;
    DeathZone* z = DeathZone_Get(zone);
    if (QTask* owner = z->tMagicObj.ptOwner) {
        const QTaskType train = Train_GetQTaskType();
        if (IsDerived(owner, Vehicle_GetQTaskType())) {
            if (train != QTASK_TYPE_UNDEFINED && owner->nType == train) {
                // A carriage asks for its locomotive.
                QTask* t = owner->ptParent && owner->ptParent->nType == train ? owner->ptParent : owner;
                const Real32x3& velocity = Vehicle_Get(t)->tPhysicsObj.tPhysics.vVelocity;
                // A train's speed is taken from x alone, so a train standing still in x sends
                // nothing.
                if (velocity.x != 0.0f) SendToHumans(zone, &velocity);
            } else if (!PhysicsObj_IsIdle(owner)) {
                SendToHumans(zone, &Vehicle_Get(owner)->tPhysicsObj.tPhysics.vVelocity);
            }
        } else if (IsDerived(owner, ModelObj_GetQTaskType()) && Real32x3_Len(&z->vMovement) > 0.0f) {
            SendToHumans(zone, &z->vMovement);
        }
    }
    // Cleared on every run that gets past the game-mode check, whether or not anything was sent,
    // so each run reports only new movement.
    z->vMovement = {0, 0, 0};
    return nullptr;
}

void DeathZone_Open() {
    DeathZoneModule& m = DeathZone_t;
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("DeathZone", sizeof(DeathZone), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QCube_GetGetClosestVertexQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), DoesNotBlockSight);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, DeathZone_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), DeathZone_UpdateAttachmentHandler);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
    // The event is created on the base task type, so any type, humans included, can link a handler
    // to it.
    m.eHitTest = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "DeathZoneHitTestEvent");
}

void DeathZone_Close() {
    DeathZoneModule& m = DeathZone_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eHitTest != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eHitTest);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting the module lets a later Open start from undefined values.
    m = DeathZoneModule{};
}

QTaskType DeathZone_GetQTaskType() { return DeathZone_t.eQTaskType; }
QTaskEvent DeathZone_GetDeathZoneHitTestEvent() { return DeathZone_t.eHitTest; }
