/*
 * Rocket pods are rigid magic objects carried by an owner. Their parameter block, built by the
 * magic-object configuration from a script argument or a tag item, holds the fire delay in ticks.
 * Creation starts a random countdown. Each run ticks the countdown down, and once it is below zero
 * the pod scans its owner's detector for humans and fires through TryFire. Each shot restarts the
 * countdown. Weapon hits and line-of-sight queries are passed to the owner.
 */
#include "vehicles/rocketpod.h"

#include "ai/aidetection.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "physics/physicsobj.h"
#include "vehicles/missile.h"
#include "vehicles/vehicle.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_ROCKETPOD";
constexpr char kDelayTag[] = "ROCKETPOD - Fire delay (seconds)";

QTaskType RocketPod_eQTaskType = QTASK_TYPE_UNDEFINED;

World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    // The cube's world is preferred; the model object's world is the fallback when the pod is in
    // no cube.
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}

int32_t ClampDelaySeconds(int32_t seconds) {
    // Delays outside 0..ROCKETPOD_MAX_DELAY seconds are pulled to the nearer end, so the tick
    // count below never exceeds 3600 * 30 = 108000.
    return seconds < 0 ? 0 : seconds > ROCKETPOD_MAX_DELAY ? ROCKETPOD_MAX_DELAY : seconds;
}

// A share below the delay, so pods of one helicopter do not fire together; a
// delay of 0 has none.
int32_t RandomShare(int32_t delay) {
    // The game state's generator is used with delay as its limit; the cast is valid because delay
    // is positive on this branch.
    return delay > 0 ? static_cast<int32_t>(Random_GetRandomNumberBelowLimit(GameState_GetRandomState(),
                                                                             static_cast<uint32_t>(delay)))
                     : 0;
}

// A pod created without a parameter block fires with no delay.
int32_t FireDelay(const RocketPod* p) { return p->ptSettings ? p->ptSettings->nFireDelay : 0; }

AIDetection* DetectorOf(QTask* owner) {
    if (!owner) return nullptr;
    AIDetectionRequest request{nullptr, nullptr};
    // The owner fills the request if it has a detector; any other owner leaves it null.
    QTask_TriggerQTaskEvent(owner, AIDetection_GetGetAIDetectionEvent(), &request);
    return request.ptDetection;
}

float OwnerSpeed(QTask* owner) {
    // Only physics objects report a speed; a null owner or any other type counts as standing
    // still.
    if (!owner || !QTask_IsQTaskTypeDerived(QTaskType(owner->nType), PhysicsObj_GetQTaskType())) return 0.0f;
    return PhysicsObj_Get(owner)->tPhysics.fSpeed;
}

// Whether the pod fires at the target, and if so does.
bool TryFire(QTask* pod, QTask* target) {
    const Real64x3& at = QObj_Get(pod)->vPosition;
    const Real32x9& o = ModelObj_Get(pod)->mOrientation;
    const Real64x3* aim = Human_GetPos(target);
    const Real64x3 d = {aim->x - at.x, aim->y - at.y, aim->z - at.z};
    Real64x3 local;
    // The offset is turned into the pod's own frame by the transposed orientation, so local.y is
    // the distance straight ahead.
    Real32x9_MulTransposedReal64x3(&local, &o, &d);
    // Targets behind the pod are rejected before the cone and line-of-sight tests.
    if (local.y < 0.0) return false;
    const float gamma = GameFunctions_CalcGamma(&local);
    if (!(gamma < ROCKETPOD_CONE && gamma > -ROCKETPOD_CONE)) return false;
    World* world = WorldOf(pod);
    AIDetectionLineOfSightFilter filter{1, pod, pod, target};
    // The line-of-sight test is skipped when the pod has no world.
    if (world && !World_LineOfSight(world, &at, aim, AIDetection_GetLineOfSightQTaskEvent(), &filter, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, nullptr))
        return false;
    // The pod's y axis is the second column of its orientation; scaled by ROCKETPOD_LAUNCH_OFFSET,
    // it puts the launch point 2048 units ahead.
    const Real32x3 ahead = {o.m01 * ROCKETPOD_LAUNCH_OFFSET, o.m11 * ROCKETPOD_LAUNCH_OFFSET,
                            o.m21 * ROCKETPOD_LAUNCH_OFFSET};
    const Real64x3 launch = {static_cast<float>(at.x) + ahead.x, static_cast<float>(at.y) + ahead.y,
                             static_cast<float>(at.z) + ahead.z};
    QTask* owner = RigidMagicObj_Get(pod)->ptOwner;
    // The owner's speed is scaled by 30/4096 and 5 is added; an owner moving 4096 units per tick
    // gives a missile speed of 35.
    const float speed = OwnerSpeed(owner) * 30.0f / 4096.0f + 5.0f;
    const Real64x3 targetPosition = *aim;
    Missile_New(Level_GetDynamicQTask(), pod, pod, &launch, &o, speed, &targetPosition, nullptr,
                ROCKETPOD_MISSILE_MODEL, nullptr);
    return true;
}

}  // namespace

QTaskType RocketPod_GetQTaskType() { return RocketPod_eQTaskType; }

void* RocketPod_CreateHandler(QTask* pod, void* context) {
    QTask_TriggerBaseHandler(pod, RocketPod_eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    RocketPod* p = RocketPod_Get(pod);
    p->ptSettings = record ? static_cast<RocketPodParameters*>(record->pParameters) : nullptr;
    // The start is random, so pods of one owner begin out of step; a delay of 450 ticks starts
    // anywhere from 0 to 449.
    p->nCountdown = RandomShare(FireDelay(p));
    return nullptr;
}

void* RocketPod_RunHandler(QTask* pod) {
    RocketPod* p = RocketPod_Get(pod);
    // Targets are only looked for once the countdown has gone below zero; until a target appears
    // it keeps falling.
    if (p->nCountdown < 0) {
        // Only a watcher's detector gives targets; a pod on anything else is idle.
        if (AIDetection* detector = DetectorOf(RigidMagicObj_Get(pod)->ptOwner)) {
            const QTaskType human = Human_GetQTaskType();
            for (AIDetectionListItem* item = AIDetection_GetFirstListItem(detector); item;
                 item = AIDetection_GetNextListItem(detector, item)) {
                QTask* target = QReference_GetQTask(item->ptTarget);
                if (!AIDetection_IsFullVisible(item) || !target) continue;
                if (!QTask_IsQTaskTypeDerived(QTaskType(target->nType), human)) continue;
                // The loop does not stop after a shot, so several visible humans can each get a
                // missile in one tick.
                if (!TryFire(pod, target)) continue;
                const int32_t delay = FireDelay(p);
                // With a delay of 450 the next countdown is 450..899. A delay of 0 sets 0, which
                // the decrement below turns to -1, so such a pod may fire every tick.
                p->nCountdown = delay + RandomShare(delay);
            }
        }
    }
    // The decrement runs on every tick, including the one that just fired.
    --p->nCountdown;
    return nullptr;
}

void* RocketPod_DeleteHandler(QTask* pod) {
    if (World* world = WorldOf(pod)) World_RemoveDynCubeObj(world, pod);
    return nullptr;
}

void* RocketPod_WeaponHitHandler(QTask* pod, void* context) {
    Vehicle_PassToOwner(RigidMagicObj_Get(pod)->ptOwner, GameFunctions_GetWeaponHitQTaskEvent(), context);
    return nullptr;
}

void* RocketPod_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<RocketPodParameters*>(request->pParameters);
    if (!block) return nullptr;
    // Seconds become ticks at 30 per second: 15 seconds gives 450. With no block, the argument is
    // not read.
    block->nFireDelay = ClampDelaySeconds(Script_EvalArgInt(request->ptArgs, request->nFirstArg)) * 30;
    return nullptr;
}

void* RocketPod_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(RocketPodParameters));
    return nullptr;
}

void* RocketPod_AILineOfSightHandler(QTask* pod, void* context) {
    Vehicle_PartLineOfSight(pod, RigidMagicObj_Get(pod)->ptOwner, context);
    return nullptr;
}

void* RocketPod_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // The old block is freed first, so each update leaves one block. The tag's default of 15
    // seconds gives 450 ticks. The value is clamped again before the conversion.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    auto* block = static_cast<RocketPodParameters*>(Mem_Alloc(sizeof(RocketPodParameters)));
    block->nFireDelay =
        ClampDelaySeconds(TagItem_FindInt32Value(request->ptTagItemOwner, kDelayTag, 1, 15, 1, 0, ROCKETPOD_MAX_DELAY)) *
        30;
    config->pParameters = block;
    return nullptr;
}

void RocketPod_Open() {
    // The type derives from the rigid magic object, so events without a pod handler reach that
    // base.
    const QTaskType type = RocketPod_eQTaskType =
        QTask_NewQTaskType("RocketPod", sizeof(RocketPod), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, RocketPod_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, RocketPod_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, RocketPod_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), RocketPod_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(),
                                  RocketPod_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  RocketPod_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), RocketPod_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), RocketPod_UpdateTagItemsHandler);
    // The constant is registered for scripts and offered in the configuration's task-type list, so
    // rocket pods can be chosen there.
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void RocketPod_Close() {
    Symbol* symbol = nullptr;
    // The symbol is removed only when it exists, so Close also works after a failed or partial
    // Open.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (RocketPod_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(RocketPod_eQTaskType);
    // The type is reset so a later Open starts fresh and RocketPod_GetQTaskType reports it as
    // undefined.
    RocketPod_eQTaskType = QTASK_TYPE_UNDEFINED;
}
