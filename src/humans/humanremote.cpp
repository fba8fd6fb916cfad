/*
 * Drives a human body whose moves arrive as network records rather than from local input. Each
 * received record becomes a key point on a position spline and an orientation spline. Each delayed
 * run tick reads those splines to move the body through the world, plays lower- and upper-body
 * animations from the received state and action numbers, and bends three back bones toward the
 * received pitch. Outgoing records are filled by reading the same splines at their end, with the
 * blocked-move trace cached for each pass opened by HumanRemote_BeginUpdatePass. On the host
 * (network id 0), weapon, explosion and electric hits on client-owned bodies are resolved here and
 * become DAMG and KILL messages.
 */
#include "humans/humanremote.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/linelimit.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/timer.h"
#include "environment/water.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_damage.h"
#include "humans/player/humanplayer_states.h"
#include "models/animcontroller.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "humans/clientupdaterecord.h"
#include "humans/spline.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "objects/ladder.h"
#include "objects/minefield.h"
#include "presentation/display.h"
#include "presentation/soundsys.h"
#include "presentation/transcontext.h"
#include "presentation/uilink.h"
#include "weapons/flashbang.h"
#include "weapons/mine.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Limit for received and sent pitch keys, in radians either way.
constexpr float MAX_PITCH = 1.4835298f;  // 85 degrees
// Milliseconds over which HumanRemote_RestartSplines holds both splines still at one point.
constexpr int32_t REST_DURATION = 100;
// Largest record age, in Timer_Read milliseconds, that HumanRemote_GetNetTime lets through; older
// records extrapolate no further than this.
constexpr int32_t MAX_AGE = 1000;
// A record whose stamp is at least 100 ms ahead of the session clock gives an age of -100 or less
// and is logged.
constexpr int32_t LOG_AGE = -100;
// A record moves when a speed exceeds these (units per second, radians per second).
constexpr double MOVING_SPEED = 0.1;
// Compared with the received pitch and heading speeds before they are scaled to per-millisecond
// values.
constexpr double MOVING_TURN = 0.01;
// Trace heights of the poses: 0.9, 0.3 and 0.1 m.
constexpr double TRACE_HEIGHT[3] = {3686.4, 1228.8, 409.6};
// The ground probe starts this far above the feet and reaches GROUND_REACH down, then up if
// nothing is hit below.
constexpr double GROUND_START = 4096.0;
constexpr double GROUND_REACH = 40960.0;
// Every collision group bit set, so the traces test against all groups.
constexpr uint32_t ALL_GROUPS = 0xFFFFFFFFu;
constexpr int32_t REGISTRATION_CLASS = 2;
constexpr double LADDER_CYCLE = 2457.6;  // height of one climbing cycle
constexpr double NAME_RANGE = 614400.0;   // 150 m
constexpr double HEAD_HEIGHT = 8192.0;
constexpr int32_t LOCATOR_GREEN = 128;

// Lower-body states with a meaning here.
constexpr int32_t STATE_PRONE_FIRE = 76;
// Upper-body actions.
constexpr int32_t ACTION_NONE = 0;
constexpr int32_t ACTION_FIRE = 6;
constexpr int32_t ACTION_RELOAD = 8;
constexpr int32_t UPPER_STATE_FIRE = 83;

QTaskType HumanRemote_eType = QTASK_TYPE_UNDEFINED;
// Updates stamped ahead of the clock can come with every packet.
LineLimit HumanRemote_tLines{};
// The update pass open (0: none) and the last number given to one.
uint32_t HumanRemote_nUpdatePass = 0;
// Starts at 0; HumanRemote_BeginUpdatePass increments it and skips 0 on wrap, so an open pass
// never reads as none.
uint32_t HumanRemote_nLastUpdatePass = 0;

// A dedicated server reads splines from their end, the newest key; other machines let the spline
// pick its read.
int32_t SplineMode() { return AppContext_GetServerDedicatedState() ? SPLINE_READ_FROM_END : SPLINE_READ_AUTO; }

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Maps a pose (0 standing, 1 and 2 as set by HumanRemote_SetUpperBody) to the height at which move
// traces run; any other pose is fatal.
double TraceHeight(int32_t pose) {
    if (pose < 0 || pose > 2) LDebug_Fatal("Illegal pose");
    return TRACE_HEIGHT[pose];
}

// Fire is judged from the first weapon slot only; a body without a weapon handler never counts as
// firing.
bool IsPrimaryFireHeld(const Human* h) { return h->ptWeapon && h->ptWeapon->atSlot[0].isPressed; }

// A received state or action byte; 255 and numbers outside the tables are none.
int32_t Decoded(uint8_t byte, int32_t last) { return byte == HUMANREMOTE_NONE || byte > last ? -1 : byte; }

// Whether a line from a to b at the pose's height is blocked for the body.
bool IsBlocked(QTask* task, const Real64x3* from, const Real64x3* to) {
    // With no world there is nothing to hit, so the move is allowed.
    World* world = WorldOf(task);
    if (!world) return false;
    const double height = TraceHeight(Human_Get(task)->ePose);
    const Real64x3 a = {from->x, from->y, from->z + height};
    const Real64x3 b = {to->x, to->y, to->z + height};
    TraceLinesResult hit{};
    CollisionFilter filter{0, task};
    // One line, evaluated through the collision event with the body itself as the filter's task.
    World_TraceLinesSpecificMesh(world, &hit, &a, &b, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                                 ALL_GROUPS, 1);
    return hit.isHit != 0;
}

void MoveBody(QTask* task, const Real64x3* position) {
    World* world = WorldOf(task);
    // A registered body moves through the world's collision; otherwise its position is written
    // directly.
    if (world && DynCubeObj_IsRegistered(task))
        World_MoveDynCubeObjRadius(world, task, position, BoneDynCubeObj_GetRadius(task));
    else
        *PositionOf(task) = *position;
}

// Plays a weapon animation of the current weapon on the view's weapon controller.
void HumanRemote_SetWeaponTypeAnim(QTask* task, int32_t animation, int32_t startTime, int32_t isReverse) {
    // Nothing plays unless the body has a current weapon type, a view and a weapon controller on
    // that view.
    Human* h = Human_Get(task);
    WeaponType* type = h->ptWeapon ? Weapon_GetCurrentWeaponType(h->ptWeapon) : nullptr;
    QTask* view = h->ptHumanView;
    if (!type || !view) return;
    QTask* controller = HumanView_Get(view)->ptWeaponController;
    if (!controller) return;
    WeaponAnimRequest request{};
    request.ptHierarchy = HumanView_Get(view)->tBoneDynCubeObj.ptHierarchy;
    request.eKind = animation;
    request.iSlot = -1;
    request.ptParameters = &h->ptWeapon->tQTask;
    request.fSpeed = 1.0f;
    // The weapon type fills ptResult and may set fSpeed in the request; both are read after the
    // event returns.
    QTask_TriggerQTaskEvent(&type->tQTask, WeaponType_GetGetAnimQTaskEvent(), &request);
    if (!request.ptResult) {
        // With no animation the controller is marked finished instead of keeping a stale one
        // running.
        AnimController_Get(controller)->tSource.nFlags |= ANIMCONTROLLER_END_REACHED;
        return;
    }
    float factor = isReverse ? -request.fSpeed : request.fSpeed;
    // A reversed animation starts mirrored from its end: with a total time of 900 and startTime
    // 100, reverse starts at 800 and steps backwards.
    const int32_t time = factor < 0.0f ? request.ptResult->nTotalTime - startTime : startTime;
    AnimController_SetAnimationAndTime(controller, request.ptResult, time);
    AnimController_ScaleAnimationTimeStep(controller, factor);
}

// The pose follows the lower-body state; then the upper-body animation of the action.
void HumanRemote_SetUpperBody(QTask* task) {
    HumanRemote* r = HumanRemote_Get(task);
    Human* h = &r->tHuman;
    // Both flags are rebuilt from the state on every call, so a state outside the ranges below
    // leaves the body walking and standing.
    const int32_t state = r->nNetworkState;
    h->isRunning = 0;
    h->ePose = 0;
    if (state >= 3 && state <= 10) h->isRunning = 1;
    if ((state >= 23 && state <= 35) || state == 68) h->ePose = 1;
    // In the prone ranges the upper-body layer is cleared at once and the pose becomes 2.
    if ((state >= 75 && state <= 82) || state == 90 || state == 91) {
        HumanAnim_ClearUpperBodyAnimation(task, 0.0f);
        h->ePose = 2;
    }
    const int32_t action = r->nNetworkAction;
    if (action == ACTION_NONE) {
        // No action fades the upper-body layer out over 0.4.
        HumanAnim_ClearUpperBodyAnimation(task, 0.4f);
        return;
    }
    // The reload animation goes to the weapon even when prone.
    if (action == ACTION_RELOAD) HumanRemote_SetWeaponTypeAnim(task, 7, 0, 0);
    // Prone bodies play no upper-body animation of their own.
    if (h->ePose == 2) return;
    int32_t upper = 0;
    // Actions 6 and 8 to 12 pick an upper-body state; any other action sets state 0.
    switch (action) {
        case 6: upper = 83; break;
        case 8: upper = 84; break;
        case 9: upper = 85; break;
        case 10: upper = 86; break;
        case 11: upper = 88; break;
        case 12: upper = 87; break;
        default: break;
    }
    HumanAnim_SetUpperBodyAnimationAndTimeFromState(task, upper, 0, 0.0f);
}

void UpdateLowerBody(QTask* task) {
    HumanRemote* r = HumanRemote_Get(task);
    Human* h = &r->tHuman;
    const int32_t state = r->nNetworkState;
    // A finished prone-fire animation is restarted while primary fire is still held, so repeated
    // shots show without a new state.
    const bool refire = state == STATE_PRONE_FIRE && (HumanAnim_GetFlags(task) & ANIMCONTROLLER_END_REACHED) &&
                        IsPrimaryFireHeld(h);
    // State -1 is a record's none and changes nothing; an unchanged state is applied only once.
    if (state == -1 || (state == r->nAppliedState && !refire)) return;
    if (state == HUMANPLAYER_STATE_CLIMB_LADDER_GET_ON_TOP) {
        // Getting on top of a ladder plays the climbing animation from its end at time scale -1,
        // that is backwards.
        HumanAnim_SetAnimationAtEndFromState(task, state, 0.0f);
        HumanAnim_ScaleAnimationTimeStep(task, -1.0f);
    } else {
        // Other states start from time 0 with a 0.2 blend at normal speed.
        HumanAnim_SetAnimationAndTimeFromState(task, state, 0, 0.2f);
        HumanAnim_ScaleAnimationTimeStep(task, 1.0f);
    }
    r->nAppliedState = state;
    // The jump sound plays once, when the jump state is first applied.
    if (state == HUMANPLAYER_STATE_JUMP && h->ptHumanView) SoundSys_NewSoundFn(h->ptHumanView, "jump_1");
}

void UpdateUpperBody(QTask* task) {
    HumanRemote* r = HumanRemote_Get(task);
    const int32_t action = r->nNetworkAction;
    // Same refire rule as the lower body, for the fire action on an active upper-body controller.
    const bool refire = action == ACTION_FIRE && r->tHuman.tAnim.ptActiveUpperController &&
                        (HumanAnim_GetUpperBodyFlags(task) & ANIMCONTROLLER_END_REACHED) &&
                        IsPrimaryFireHeld(&r->tHuman);
    // HumanRemote_SetUpperBody also sets the pose and running flag, so they only change with a new
    // action or a refire.
    if (action == r->nAppliedAction && !refire) return;
    HumanRemote_SetUpperBody(task);
    r->nAppliedAction = action;
}

// The climbing animation follows the height on a ladder, else its own time.
void HumanRemote_UpdateAnim(QTask* task) {
    HumanRemote* r = HumanRemote_Get(task);
    QTask* controller = r->tHuman.tAnim.ptActiveLowerController;
    QTask* ladder = r->nLadder >= 0 ? Ladder_GetLadder(r->nLadder) : nullptr;
    // Off a ladder, outside the climbing state or without a lower controller, the animation keeps
    // its own time.
    if (!ladder || r->nNetworkState != HUMANPLAYER_STATE_CLIMB_LADDER || !controller) {
        HumanAnim_UpdateAnim(task);
        return;
    }
    const int32_t total = AnimController_GetAnimationTotalTime(controller);
    if (total <= 0) return;
    Real64x3 base{};
    // The ladder's vertex 2 gives the base height that climbing is measured from.
    RigidDynCubeObj_GetMagicVertexPos(ladder, 2, &base);
    // One climbing cycle per LADDER_CYCLE of height: with total 1000 and a body 3686.4 above the
    // base, climbed is 1500 and t below is 500.
    double climbed = (PositionOf(task)->z - base.z) * total / LADDER_CYCLE;
    // Below the base, and a NaN height, read as 0; the cap keeps the cast to int64 in range.
    if (!(climbed > 0.0)) climbed = 0.0;
    if (climbed > 2147483647.0) climbed = 2147483647.0;
    int64_t t = static_cast<int64_t>(climbed) % total;
    const int64_t now = AnimController_GetAnimationTime(controller);
    // The step goes the short way round the cycle: with total 1000, now 900 and t 100 the gap 800
    // exceeds 500, so t becomes 1100 and the animation steps 200 forward.
    if (std::llabs(t - now) > total / 2) t += t < now ? total : -total;
    AnimController_Step(controller, static_cast<int32_t>(t));
}

void HumanRemote_UpdateCollision(QTask* task) {
    Human* h = Human_Get(task);
    World* world = WorldOf(task);
    if (!world) return;
    const Real64x3* p = PositionOf(task);
    // The probe starts above the feet so ground slightly above the body is still found.
    const Real64x3 start = {p->x, p->y, p->z + GROUND_START};
    CollisionFilter filter{0, task};
    const QTaskEvent event = GameFunctions_GetObjectCollisionEvaluateQTaskEvent();
    double reach = -GROUND_REACH;
    // The trace result is cleared first so a miss in both directions leaves no stale hit.
    h->tGroundTrace = TraceLinesResult{};
    World_GetNextZ(world, &h->tGroundTrace, &start, 1, &reach, event, &filter, ALL_GROUPS);
    if (!h->tGroundTrace.isHit) {
        // Nothing below: the same probe is run upwards with a fresh filter.
        reach = GROUND_REACH;
        filter = CollisionFilter{0, task};
        World_GetNextZ(world, &h->tGroundTrace, &start, 1, &reach, event, &filter, ALL_GROUPS);
    }
    // The light level moves halfway to the ground's light each call: 0.2 toward 0.6 gives 0.4.
    if (h->tGroundTrace.isHit) h->vLightLevel += (h->tGroundTrace.fLight - h->vLightLevel) * 0.5f;
}

void UpdateWater(QTask* task) {
    Human* h = Human_Get(task);
    if (!Water_IsUnderWater(&h->vWaterDepth, PositionOf(task), &h->nWaterIndex)) {
        // Out of water the depth is reset so no stale depth lingers.
        h->vWaterDepth = 0.0f;
        return;
    }
    const int32_t state = Human_GetState(task);
    // State 0 makes no water effect.
    if (state == 0) return;
    // States 21 and 1 always count as not running for the water effect; otherwise the running flag
    // set from the network state is used.
    const uint32_t running = (state == 21 || state == 1) ? 0u : h->isRunning;
    Water_PlayerMovementEffect(PositionOf(task), h->nWaterIndex, running);
}

// Turns a bone about the pitch axis by the twist times the share for its sign.
void Bend(QTask* task, BoneRecord* bone, float negativeShare, float positiveShare) {
    // The twist is the value HumanRemote_LowerBackCallback last eased; the other back callbacks
    // only read it.
    const float twist = HumanRemote_Get(task)->vTwist;
    Quat32 turn;
    // Negative and positive twists use different shares, so the bend is not symmetric about zero.
    Quat32_CreateAlpha(&turn, twist * (twist < 0.0f ? negativeShare : positiveShare));
    Quat32 out;
    Quat32_Multiply(&out, &bone->qRotation, &turn);
    bone->qRotation = out;
}

// This machine's member id, -1 when it has no member record.
int32_t LocalClient() {
    const int32_t id = NetGame_GetLocalNetworkID();
    // An id that is not a client gives -1 as well.
    return id >= 0 && NetGame_IsClient(id) ? id : -1;
}

}  // namespace

// ---- Module ----

void HumanRemote_Open() {
    // The type derives from the human type, so handlers not linked here fall to the human's.
    const QTaskType t = QTask_NewQTaskType("HumanRemote", sizeof(HumanRemote), Human_GetQTaskType(), 0);
    HumanRemote_eType = t;
    LineLimit_Clear(&HumanRemote_tLines);
    QTask_SetQTaskTypeGroup(t, HUMAN_QTASK_GROUP);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanRemote_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, nullptr);
    // The run only queues the body; its work happens in HumanRemote_RunDelayedHandler, linked next
    // when the delayed-run event exists.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanRemote_RunHandler);
    if (RunDelayed_GetQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, RunDelayed_GetQTaskEvent(), HumanRemote_RunDelayedHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, HumanRemote_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanRemote_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HumanRemote_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), HumanRemote_RemoveDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerFn(t, Human_GetHumanUpdateQTaskEvent(), HumanRemote_HumanUpdateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), HumanRemote_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), HumanRemote_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetElectricDamageQTaskEvent(), HumanRemote_ElectricDamageHandler);
    // Optional events are linked only when their module registered them.
    if (FlashBang_GetFlashBangQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, FlashBang_GetFlashBangQTaskEvent(), HumanRemote_FlashBangHandler);
    if (ComputerObject_GetDrawComputerObjectQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, ComputerObject_GetDrawComputerObjectQTaskEvent(),
                                      HumanRemote_DrawComputerObjectHandler);
    // The body's own mesh never blocks its moves and ground probes.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                  GameFunctions_ObjectCollisionEvaluateHandler);
}

void HumanRemote_Close() {
    // Safe to call twice: the second call finds the type undefined.
    if (HumanRemote_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanRemote_eType);
    HumanRemote_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType HumanRemote_GetQTaskType() { return HumanRemote_eType; }

// ---- Creation ----

QTask* HumanRemote_New(QTask* parent, const Real64x3* position, float heading, const char* modelName, int32_t team,
                       void* createArgs) {
    // The task is created under allocation state 1 and the previous state is restored right after.
    Mem_PushAllocationState(1);
    QTask* task = QTask_NewFn(parent, HumanRemote_eType, createArgs);
    Mem_PopAllocationState();
    Human* h = Human_Get(task);
    h->tEditorPosition = position ? *position : Real64x3{};
    h->vEditorGamma = heading;
    // The team's default replaces a model the body cannot wear.
    Human_SetTeam(task, team, modelName);
    // Runs the internal-data handlers down the tree, which sets up the bone callbacks and enables
    // the view.
    QTask_TriggerQTaskEventRecursively(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    HumanRemote_RestartSplines(task, &h->tEditorPosition, 0.0f);
    HumanRemote_Get(task)->tLastPosition = Real64x3{};
    return task;
}

void* HumanRemote_CreateHandler(QTask* task, void* context) {
    Human_CreateHandler(task, context);
    HumanRemote* r = HumanRemote_Get(task);
    Human* h = &r->tHuman;
    // Network state and action start at 0, not none (-1), so the first update applies state 0.
    r->nNetworkState = r->nAppliedState = r->nNetworkAction = r->nAppliedAction = 0;
    r->isInPlay = 0;
    // -1 marks that no record has come; HumanRemote_HandleUpdate counts the first record as
    // movement.
    r->nLastStamp = -1;
    // Idle time counts from creation until the first movement.
    r->nLastMoved = Timer_Read();
    Client_ClearGameMessageCompression(&r->tCompressionLoss);
    h->tUpperBodyOrientation = Quat32{};
    // With a world the body is registered with its bone radius; without one it stays out of
    // collision and hit handling.
    if (World* world = WorldOf(task))
        World_RegisterDynCubeObjFirstTimeRadius(world, task, PositionOf(task), BoneDynCubeObj_GetRadius(task),
                                                REGISTRATION_CLASS);
    r->nRadioTimer = r->nRadioTimerStart = 0;
    h->ptStateAnimData = HumanPlayer_GetStateAnimData();
    h->nStateAnimDataCount = HUMANPLAYER_NUM_STATES;
    // -1: not on a ladder, so HumanRemote_UpdateAnim uses the normal animation path.
    r->nLadder = -1;
    r->isSwimming = 0;
    r->nElectricDamageTimeOut = 0;
    r->tLastPosition = r->tLastOrientation = Real64x3{};
    // Both splines stay disabled until HumanRemote_RestartSplines or a record sets them.
    Spline_Disable(&r->tPositionSpline);
    Spline_Disable(&r->tOrientationSpline);
    if (h->ptWeapon) Weapon_EnableWeaponType(h->ptWeapon, "WEAPON_ID_KNIFE", 1);
    return nullptr;
}

void* HumanRemote_UpdateInternalDataHandler(QTask* task, void* context) {
    Human_UpdateInternalDataHandler(task, context);
    Human* h = Human_Get(task);
    // The human's handler has run first, so the view and model it sets up exist here.
    if (h->ptHumanView) HumanView_EnableObject(h->ptHumanView);
    if (h->tBoneDynCubeObj.tModelObj.ptLODVirModel) {
        const HumanAnim& a = h->tAnim;
        // Each back bone gets its callback only if the model is loaded and that bone was found.
        if (a.nLowerBodyBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nLowerBodyBone, HumanRemote_LowerBackCallback);
        if (a.nUpperBodyBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nUpperBodyBone, HumanRemote_UpperBackCallback);
        if (a.nShouldersBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nShouldersBone, HumanRemote_ShouldersCallback);
    }
    return nullptr;
}

// ---- Records ----

int32_t HumanRemote_GetSplineTime(int32_t interval) {
    const int32_t smooth = NetGame_GetSmoothPercent();
    // Smoothing 100 or more spans the whole interval; 0 or less gives 1 ms.
    if (smooth > 99) return interval;
    if (smooth <= 0) return 1;
    // The float 0.01 makes the product fall just short of whole numbers, so the +1 rounds it back:
    // interval 100 at 50 percent gives 49 plus 1, 50 ms.
    const double duration = std::trunc(double(interval) * double(0.01f) * double(smooth)) + 1.0;
    return duration > double(interval) ? interval : static_cast<int32_t>(duration);
}

int32_t HumanRemote_GetNetTime(int32_t timeStamp) {
    // Session-clock times: their wrapping difference.
    const int32_t age =
        static_cast<int32_t>(static_cast<uint32_t>(NetGame_GetTimer()) - static_cast<uint32_t>(timeStamp));
    int32_t leftOut = 0;
    // Logs at most once a minute, with the count of similar ages left out since.
    if (age <= LOG_AGE && LineLimit_AllowOncePerMinute(&HumanRemote_tLines, &HumanRemote_tLines, Timer_Read(), &leftOut)) {
        char line[80];
        std::snprintf(line, sizeof line, "nNetTime == %d (%d more like it left out)\n", age, leftOut);
        NetGame_LogMessage(line);
    }
    // A stamp ahead of the clock gives 0, an age over MAX_AGE gives MAX_AGE.
    return age < 0 ? 0 : (age > MAX_AGE ? MAX_AGE : age);
}

void HumanRemote_ExtrapolatePos(Real64x3* out, const Real64x3* position, const Real64x3* velocity, int32_t age,
                                int32_t duration) {
    // The velocity must be per millisecond: the point is where the sender will be once the
    // record's age and the spline's duration have passed.
    const double t = double(age) + double(duration);
    *out = Real64x3{position->x + velocity->x * t, position->y + velocity->y * t, position->z + velocity->z * t};
}

void HumanRemote_HandleUpdate(QTask* task, const ClientUpdate* record, int32_t timeStamp, int32_t interval) {
    HumanRemote* r = HumanRemote_Get(task);
    const int32_t mode = SplineMode();
    const int32_t duration = HumanRemote_GetSplineTime(interval);
    const int32_t age = HumanRemote_GetNetTime(timeStamp);
    const int32_t now = Timer_Read();
    Real64x3 shown{};
    // The heading now on screen, taken before the new key replaces it; a disabled spline leaves 0.
    if (Spline_IsEnabled(&r->tOrientationSpline)) Spline_Read(&r->tOrientationSpline, mode, &shown, nullptr, now);
    const double h0 = shown.z;

    Real64x3 p{};
    Real32x3 v32{};
    float pitch = 0, pitchSpeed = 0, heading = 0, headingSpeed = 0;
    Client_DecompressInput(record, &p, &v32, &pitch, &pitchSpeed, &heading, &headingSpeed);
    // The received position, unextrapolated, is where the blocked-move traces start.
    r->tLastPosition = p;
    Real64x3 v = {v32.x, v32.y, v32.z};
    // Movement, or the first record, refreshes nLastMoved for HumanRemote_IsIdleFor.
    if (r->nLastStamp == -1 || Real64x3_Len(&v) > MOVING_SPEED || std::fabs(pitchSpeed) > MOVING_TURN ||
        std::fabs(headingSpeed) > MOVING_TURN)
        r->nLastMoved = now;

    // Per second to per millisecond, the unit of Timer_Read and the record age.
    v = Real64x3{v.x * 0.001, v.y * 0.001, v.z * 0.001};
    Real64x3 key{};
    HumanRemote_ExtrapolatePos(&key, &p, &v, age, duration);
    Spline_SetPoint(&r->tPositionSpline, mode, &key, &v, now, duration);

    // The received heading is stored half a turn on; HumanRemote_FillGameMessageUpdate takes the
    // half turn off again.
    r->tLastOrientation = Real64x3{pitch, 0.0, double(heading) + REAL64_PI_NEAREST};
    // Turn speeds are kept within half a turn per millisecond.
    const double alphaSpeed = std::clamp(double(pitchSpeed) * 0.001, -REAL64_PI_NEAREST, REAL64_PI_NEAREST);
    const double gammaSpeed = std::clamp(double(headingSpeed) * 0.001, -REAL64_PI_NEAREST, REAL64_PI_NEAREST);
    // The pitch key is extrapolated by the age alone and held within MAX_PITCH.
    const double alphaKey = std::clamp(double(pitch) + age * alphaSpeed, -double(MAX_PITCH), double(MAX_PITCH));
    double gammaKey = double(heading) + REAL64_PI_NEAREST + age * gammaSpeed;
    // Within half a turn of what is shown, so the body turns the short way.
    if (std::fabs(gammaKey - h0) > REAL64_PI_NEAREST) gammaKey = h0 + std::remainder(gammaKey - h0, REAL64_2PI_NEAREST);
    const Real64x3 angles = {alphaKey, 0.0, gammaKey};
    const Real64x3 turns = {alphaSpeed, 0.0, gammaSpeed};
    Spline_SetPoint(&r->tOrientationSpline, mode, &angles, &turns, now, duration);

    // 255 and values above the table's last become -1, which the lower and upper body updates
    // skip.
    r->nNetworkState = Decoded(record->nState, HUMANREMOTE_MAX_STATE);
    r->nNetworkAction = Decoded(record->nSecondState, HUMANREMOTE_MAX_ACTION);
    // Swimming is the range of states from swim to tread water.
    r->isSwimming = r->nNetworkState >= HUMANPLAYER_STATE_SWIM && r->nNetworkState <= HUMANPLAYER_STATE_TREAD_WATER ? 1 : 0;
    r->nLastStamp = timeStamp;
    // The record's flags become isInPlay, which gates drawing, entry and markers.
    r->isInPlay = record->bFlags;
}

void HumanRemote_FillGameMessageUpdate(QTask* task, ClientUpdate* record) {
    HumanRemote* r = HumanRemote_Get(task);
    const int32_t now = Timer_Read();
    Real64x3 p{}, v{};
    // Reading from the end relays the newest key, not the point currently shown.
    Spline_Read(&r->tPositionSpline, SPLINE_READ_FROM_END, &p, &v, now);
    const uint32_t pass = HumanRemote_nUpdatePass;
    const int32_t pose = Human_Get(task)->ePose;
    bool isBlocked;
    // Within one pass, the same pose, start and end reuse the earlier trace answer; outside a pass
    // (0) the trace always runs and nothing is stored.
    if (pass && r->nBlockedPass == pass && r->nBlockedPose == pose &&
        Real64x3_Equal(&r->vBlockedFrom, &r->tLastPosition) && Real64x3_Equal(&r->vBlockedTo, &p)) {
        isBlocked = r->isBlockedAnswer != 0;
    } else {
        isBlocked = IsBlocked(task, &r->tLastPosition, &p);
        if (pass) {
            r->nBlockedPass = pass;
            r->nBlockedPose = pose;
            r->vBlockedFrom = r->tLastPosition;
            r->vBlockedTo = p;
            r->isBlockedAnswer = isBlocked ? 1 : 0;
        }
    }
    // A blocked line sends the body's present position instead of the spline's end.
    if (isBlocked) p = *PositionOf(task);
    Client_GetCentimetersFromWorld(&p, &record->tPosition);
    // Speeds go back to per second for the record.
    const Real32x3 velocity = {float(v.x * 1000.0), float(v.y * 1000.0), float(v.z * 1000.0)};

    Real64x3 o{}, w{};
    Spline_Read(&r->tOrientationSpline, SPLINE_READ_FROM_END, &o, &w, now);
    double heading = o.z;
    if (std::isfinite(heading)) {
        // The heading is brought into [0, 2π) and then shifted back half a turn: -0.5 becomes
        // 5.783, sent as about 2.642; a non-finite heading is sent as it is.
        heading = std::fmod(heading, REAL64_2PI_NEAREST);
        if (heading < 0.0) heading += REAL64_2PI_NEAREST;
    }
    const float pitch = float(o.x);
    const float gamma = float(heading - REAL64_PI_NEAREST);
    const float pitchSpeed = float(w.x * 1000.0);
    const float gammaSpeed = float(w.z * 1000.0);
    // A none state of -1 casts to 255, which HumanRemote_HandleUpdate reads back as none.
    record->nState = static_cast<uint8_t>(r->nNetworkState);
    record->nSecondState = static_cast<uint8_t>(r->nNetworkAction);
    record->bFlags = r->isInPlay;
    // The loss is measured on the same values that are compressed next.
    Client_CheckCompression(&r->tCompressionLoss, &velocity, pitch, pitchSpeed, gamma, gammaSpeed);
    Client_CompressOutput(record, &velocity, pitch, pitchSpeed, gamma, gammaSpeed);
}

void HumanRemote_BeginUpdatePass() {
    // Example: after 0xFFFFFFFF the counter wraps to 0 and is set to 1, because 0 means no pass is
    // open.
    if (++HumanRemote_nLastUpdatePass == 0) HumanRemote_nLastUpdatePass = 1;
    HumanRemote_nUpdatePass = HumanRemote_nLastUpdatePass;
}

// With no pass open, HumanRemote_FillGameMessageUpdate traces every time and leaves its cache
// alone.
void HumanRemote_EndUpdatePass() { HumanRemote_nUpdatePass = 0; }

void HumanRemote_RestartSplines(QTask* task, const Real64x3* position, float heading) {
    HumanRemote* r = HumanRemote_Get(task);
    const int32_t now = Timer_Read();
    const Real64x3 still{};
    const Real64x3 angles = {0.0, 0.0, heading};
    // Start and end are the same point with zero speed, so the body rests there for REST_DURATION.
    Spline_Initialize(&r->tPositionSpline, position, position, &still, &still, now, REST_DURATION);
    Spline_Initialize(&r->tOrientationSpline, &angles, &angles, &still, &still, now, REST_DURATION);
    // Later blocked-move traces start from this position.
    r->tLastPosition = *position;
}

void HumanRemote_SettleView(QTask* task) {
    Human* h = Human_Get(task);
    // Snaps the heading to the ideal without easing toward it.
    h->vGamma = h->vIdealGamma;
    if (h->ptHumanView) HumanView_PlaceAtBody(h->ptHumanView, task);
}

// ---- Ticks ----

void HumanRemote_MoveInWorld(QTask* task, int32_t skipTrace) {
    HumanRemote* r = HumanRemote_Get(task);
    Human* h = &r->tHuman;
    const int32_t mode = SplineMode();
    Real64x3 target{};
    Spline_ReadPosNow(&r->tPositionSpline, mode, &target);
    TraceHeight(h->ePose);
    // The move is tested from the last received position to the spline point at the pose's height,
    // unless the caller skips the trace.
    if (!skipTrace && IsBlocked(task, &r->tLastPosition, &target)) {
        // A blocked move leaves the body, its move delta and its orientation unchanged this tick.
        h->tMoveDelta = Real32x3{0, 0, 0};
        return;
    }
    const Real64x3* at = PositionOf(task);
    // The move delta also moves the name tag in HumanRemote_DrawTextAboveHead ahead of the body
    // between ticks.
    h->tMoveDelta = Real32x3{float(target.x - at->x), float(target.y - at->y), float(target.z - at->z)};
    MoveBody(task, &target);
    Real64x3 angles{};
    Spline_ReadPosNow(&r->tOrientationSpline, mode, &angles);
    // Spline pitch goes to the view, spline heading to the body's ideal heading.
    if (h->ptHumanView) HumanView_Get(h->ptHumanView)->vIdealViewAlpha = float(angles.x);
    h->vIdealGamma = float(angles.z);
}

void HumanRemote_Update(QTask* task) {
    Human* h = Human_Get(task);
    // The ground trace runs first; its hit and light are used by the later steps.
    HumanRemote_UpdateCollision(task);
    Human_UpdateBody(task);
    Human_UpdateDie(task);
    if (h->ptHumanView) HumanView_UpdateView(h->ptHumanView, task);
    // Only prone bodies are tilted to the averaged ground normal and follow a platform before the
    // attachments are updated.
    if (h->ePose == 2) {
        Human_InterpolateZAxisToAveragedGroundNormal(task);
        Human_UpdatePlatformPos(task, 0, 1);
        ModelObj_UpdateAttachments(task);
    }
    HumanRemote_UpdateAnim(task);
    if (h->ptHumanView) HumanView_UpdateBody(h->ptHumanView, task, 1);
    int32_t& shock = HumanRemote_Get(task)->nElectricDamageTimeOut;
    // Counts down the electric damage timeout once per update, whether run by the tick or by the
    // human update event.
    if (shock > 0) --shock;
    Human_Notify(task);
    UpdateWater(task);
}

void* HumanRemote_RunHandler(QTask* task) {
    // The run itself is put off to the delayed-run event.
    RunDelayed_DelayQTask(task);
    return nullptr;
}

void* HumanRemote_RunDelayedHandler(QTask* task) {
    HumanRemote* r = HumanRemote_Get(task);
    Human* h = &r->tHuman;
    // A body without a model is only a fixture's: the body's run would delete it.
    if (!h->tBoneDynCubeObj.tModelObj.ptLODVirModel) return nullptr;
    Human_RunHandler(task);
    // Dead bodies and bodies out of the world no longer follow the splines.
    if (DynCubeObj_IsRegistered(task) && !h->isDead) HumanRemote_MoveInWorld(task, 0);
    if (h->ptHumanView) {
        if (QTask* weapon = HumanView_Get(h->ptHumanView)->ptWeaponController)
            AnimController_Step(weapon, AnimController_GetAnimationTime(weapon) + AnimController_Get(weapon)->nStep);
    }
    // The lower body goes before the upper, and both before HumanRemote_Update plays the
    // animations they set.
    UpdateLowerBody(task);
    UpdateUpperBody(task);
    HumanRemote_Update(task);
    ModelObj_UpdateAttachments(task);
    // The radio timer counts ticks down to 0; HumanRemote_DrawTextAboveHead shows the radio mark
    // while it is above 0.
    if (r->nRadioTimer > 0) --r->nRadioTimer;
    // The sector is taken after the move so it matches the new position.
    h->ptSector = Human_GetSector(task);
    return nullptr;
}

// ---- Handlers ----

void* HumanRemote_EnterHandler(QTask* task, void* context) {
    // A body not in play draws no text and skips the base entry handler.
    if (!HumanRemote_Get(task)->isInPlay) return nullptr;
    HumanRemote_DrawTextAboveHead(task);
    return QTask_TriggerBaseHandler(task, HumanRemote_eType, QTASK_EVENT_ENTER, context);
}

void* HumanRemote_DeleteHandler(QTask* task) {
    // The model goes with the body's handler, after the animation layers that
    // hold its skeleton's slot.
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return Human_DeleteHandler(task);
}

void* HumanRemote_RemoveDynCubeObjHandler(QTask* task, void* context) {
    // An unregistered body has nothing to remove.
    if (!DynCubeObj_IsRegistered(task)) return nullptr;
    // Past the body's own handler: the human stays in the list of humans.
    return QTask_TriggerBaseHandler(task, Human_GetQTaskType(), DynCubeObj_GetRemoveQTaskEvent(), context);
}

void* HumanRemote_HumanUpdateHandler(QTask* task, void* context) {
    Human* h = Human_Get(task);
    // A locked channel or a missing context keeps the channels; otherwise the old ones are saved
    // before copying in the new.
    if (!h->isLockChannel && context) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof h->avChannel);
        std::memcpy(h->avChannel, context, sizeof h->avChannel);
    }
    HumanRemote_Update(task);
    return nullptr;
}

// Flash bangs have no effect on a remote body here.
void* HumanRemote_FlashBangHandler(QTask* /*task*/, void* /*context*/) { return nullptr; }

void* HumanRemote_DrawComputerObjectHandler(QTask* task, void* context) {
    auto* info = static_cast<ComputerObjectInfo*>(context);
    if (!info) return nullptr;
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        // In multiplayer only a local client's teammates that are in play get the marker.
        const int32_t local = LocalClient();
        if (local < 0 || NetGame_GetClientTeam(local) != Human_GetTeam(task) || !HumanRemote_Get(task)->isInPlay)
            return nullptr;
    }
    info->ptPos = PositionOf(task);
    info->ptOrientation = &ModelObj_Get(task)->mOrientation;
    info->vSize = BoneDynCubeObj_GetRadius(task);
    info->eMarker = 3;
    info->eMarkerColor = 2;
    ComputerObject_DrawMarker(info);
    return nullptr;
}

void HumanRemote_DrawTextAboveHead(QTask* task) {
    const int32_t local = LocalClient();
    if (local < 0) return;
    const HumanRemote* r = HumanRemote_Get(task);
    const int32_t owner = NetGame_FindClientFromHuman(task);
    const DisplayMode* display = Display_GetActiveMode();
    if (owner < 0 || !display || display->nWidth <= 0 || display->nHeight <= 0) return;
    // The draw delta scaled by the clock's frequency gives how far ahead of the last tick the
    // frame is drawn.
    const double ahead = double(FlowClock_GetDrawDeltaTime()) * FlowClock_GetFrequency() / 1000.0;
    const Real64x3* p = PositionOf(task);
    const Real32x3& d = r->tHuman.tMoveDelta;
    // The head point is extrapolated by the last move delta and raised by HEAD_HEIGHT.
    const Real64x3 head = {p->x + d.x * ahead, p->y + d.y * ahead, p->z + d.z * ahead + HEAD_HEIGHT};
    Real32x2 screen{};
    float depth = 0.0f;
    TransContext_ProjectWorldPos(&screen, &depth, &head);
    // Screen position as a share of the display, so 0 to 1 is on screen.
    const float x = screen.x / float(display->nWidth);
    const float y = screen.y / float(display->nHeight);
    QTask* status = StatusScreen_GetStatusScreen();
    const QTask* player = HumanPlayer_GetQTask();
    const bool zoomed = player && Human_Get(player)->ptHumanView && HumanView_Get(Human_Get(player)->ptHumanView)->isZoomMode;
    // The name shows for a teammate who is not the spectated one, in front of the camera, within
    // NAME_RANGE or while the local player zooms, and on screen.
    if (NetGame_GetClientTeam(owner) == NetGame_GetClientTeam(local) && owner != NetGame_GetClientSpectateTarget(local) &&
        depth > 0.0f && (depth < NAME_RANGE || zoomed) && x > 0.0f && x < 1.0f && y > 0.0f && y < 1.0f)
        StatusScreen_DrawLocator(status, x, y, depth, 1.0f, 0, LOCATOR_GREEN, 0, NetGame_GetClientName(owner));
    // The radio mark shows only while the radio timer runs.
    if (r->nRadioTimer < 1) return;
    const float fade = StatusScreen_GetFancyFade(r->nRadioTimer, r->nRadioTimerStart);
    // Well inside the screen, RADIO is drawn slightly above the name.
    if (depth > 0.0f && x > 0.05f && x < 0.95f && y > 0.05f && y < 0.95f) {
        StatusScreen_DrawLocator(status, x, y * 0.9f, depth, fade, 0, LOCATOR_GREEN, 0, "RADIO");
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "RADIO:%s", NetGame_GetClientName(owner));
    // Off screen or near an edge, the mark goes to the side the body is on: x of 1.2 puts it at
    // 0.9.
    const float side = x > 0.5f ? 0.9f : 0.1f;
    StatusScreen_DrawLocator(status, side, 0.5f, depth, fade, 0, LOCATOR_GREEN, 0, text);
}

// ---- The back ----

void HumanRemote_LowerBackCallback(QTask* task, BoneRecord* parent, BoneRecord* bone) {
    HumanRemote* r = HumanRemote_Get(task);
    // Dead bodies keep their animated back.
    if (r->tHuman.isDead) return;
    QTask* upper = r->tHuman.tAnim.ptActiveUpperController;
    if (upper) {
        // The conjugate of the parent rotation, taken off the bone before the upper controller's
        // first key rotation is applied.
        const Quat32 inverse = {-parent->qRotation.x, -parent->qRotation.y, -parent->qRotation.z, parent->qRotation.w,
                                parent->qRotation.nOperations};
        Quat32 q;
        Quat32_Multiply(&q, &bone->qRotation, &inverse);
        const AnimController* c = AnimController_Get(upper);
        if (c->nKeys > 0 && c->aptKeys[0]) {
            const Quat32 key = AnimEvent_GetRotation(c->aptKeys[0]);
            Quat32_Multiply(&bone->qRotation, &q, &key);
        } else {
            bone->qRotation = q;
        }
    }
    const int32_t upperState = r->tHuman.tAnim.nUpperLayerState;
    float target = 0.0f;
    // Only while firing or without an upper action does the back follow the pitch; otherwise the
    // twist eases back to 0.
    if (upperState == UPPER_STATE_FIRE || upperState == 0 || upperState == -1) {
        Real64x3 angles{};
        Spline_ReadPosNow(&r->tOrientationSpline, SplineMode(), &angles);
        target = float(angles.x);
    }
    // Eases 20 percent of the gap per call: from 0 toward 0.5 the twist becomes 0.1.
    r->vTwist += (target - r->vTwist) * 0.2f;
    // The lower back takes half of a negative twist and a smaller share of a positive one.
    Bend(task, bone, 0.5f, 0.32352942f);
}

void HumanRemote_UpperBackCallback(QTask* task, BoneRecord* /*parent*/, BoneRecord* bone) {
    // The upper back takes its own shares of the twist the lower back eased.
    if (!Human_Get(task)->isDead) Bend(task, bone, 0.31111112f, 0.33529413f);
}

void HumanRemote_ShouldersCallback(QTask* task, BoneRecord* /*parent*/, BoneRecord* bone) {
    // The shoulders take the smallest negative share of the twist.
    if (!Human_Get(task)->isDead) Bend(task, bone, 0.17777778f, 0.24705882f);
}

// ---- Small answers ----

int32_t HumanRemote_IsIdleFor(QTask* task, int32_t seconds) {
    const HumanRemote* r = HumanRemote_Get(task);
    // Dead bodies and bodies out of the world never count as idle.
    if (r->tHuman.isDead || !DynCubeObj_IsRegistered(task)) return 0;
    const int64_t since = int64_t(Timer_Read()) - r->nLastMoved;
    // Example: 30 seconds is idle only after more than 30000 ms without movement.
    return since > int64_t(seconds) * 1000 ? 1 : 0;
}

void HumanRemote_SetRadioTimer(QTask* task, int32_t ticks) {
    // The start is kept so the radio fade can be computed against it.
    HumanRemote_Get(task)->nRadioTimer = HumanRemote_Get(task)->nRadioTimerStart = ticks;
}

int32_t HumanRemote_IsInPlay(const QTask* task) { return HumanRemote_Get(task)->isInPlay ? 1 : 0; }

ClientCompressionLoss* HumanRemote_GetCompressionLoss(QTask* task) { return &HumanRemote_Get(task)->tCompressionLoss; }

// ---- Hits on the host ----

namespace {

constexpr int32_t DAMG_SIZE = HUMANREMOTE_DAMG_SIZE;
constexpr int32_t KILL_SIZE = HUMANREMOTE_KILL_SIZE;
constexpr int32_t PART_CHEST = 13;

struct HitClients {
    // The victim's client; HitCounts returns false when it is below 0.
    int32_t nVictim;
    // Set from ptAttackerHuman, so it is -1 whenever that is null.
    int32_t nAttacker;  // -1: none, or an attacker no client owns
    QTask* ptAttackerHuman;     // null unless the attacking task is a human
};

// Whether the hit counts here: a living body in the world on the host, owned
// by a client; with its victim and attacker.
bool HitCounts(QTask* task, QTask* attacking, HitClients* out) {
    // Only the host (local network id 0) resolves hits, and only on living bodies registered in
    // the world.
    if (!DynCubeObj_IsRegistered(task) || Human_IsDead(task) || NetGame_GetLocalNetworkID() != 0) return false;
    out->nVictim = NetGame_FindClientFromHuman(task);
    const QTaskType human = Human_GetQTaskType();
    // Any attacking task not derived from the human type gives no attacker.
    out->ptAttackerHuman = attacking && QTask_IsQTaskTypeDerived(attacking->nType, human) ? attacking : nullptr;
    out->nAttacker = out->ptAttackerHuman ? NetGame_FindClientFromHuman(out->ptAttackerHuman) : -1;
    return out->nVictim >= 0;
}

void PutF32(uint8_t* p, float v) { Network_WriteU32LE(p, std::bit_cast<uint32_t>(v)); }
// The low 32 bits go first, then the high bits, both little-endian.
void PutF64(uint8_t* p, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    Network_WriteU32LE(p, uint32_t(bits));
    Network_WriteU32LE(p + 4, uint32_t(bits >> 32));
}

// The 64-byte damage message to a body's client and from its attacker.
void WriteDamage(uint8_t* m, float damage, int32_t part, int32_t kind, const HitClients& c, const Real64x3* point,
                 const Real32x3* direction) {
    // Stamped with the session clock, which HumanRemote_GetNetTime uses to age records.
    HumanRemote_WriteDamageMessage(m, NetGame_GetTimer(), damage, part, kind, c.nVictim,
                                   c.nAttacker, point, direction);
}

// Announces the death to the host's own server role, which scores and forwards it.
void SendKill(QTask* task, const HitClients& c, int32_t part, int32_t kind, int32_t weaponID) {
    DebugConsole_printf("HumanRemote.WeaponHitHandler: Setting up kill message on client %d\n",
                        c.nVictim);
    uint8_t m[KILL_SIZE];
    // The flag costs a player who killed another in his spawn protection;
    // without such a player the peers would read the death as a mine's.
    const int32_t isSpawnKill = c.nAttacker >= 0 && c.nAttacker != c.nVictim && Human_isInsideSpawnArea(task) &&
                                        NetGame_GetClientSpawnProtectionTicks(c.nVictim) > 0
                                    ? 1
                                    : 0;
    HumanRemote_WriteKillMessage(m, NetGame_GetTimer(), c.nAttacker, c.nVictim, part, kind,
                                 weaponID, isSpawnKill);
    // Sent to network id 0 with the local id as sender.
    NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), 0, m, KILL_SIZE);
}

// Reaching the damage limit counts as killed.
bool IsKilled(const QTask* task) { return Human_GetDamage(task) >= Human_GetDamageLimit(task); }

bool IsOfType(QTaskType type, QTaskType base) {
    // Undefined or invalid types never match, so an unknown owner is a plain explosion.
    return base != QTASK_TYPE_UNDEFINED && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeValid(type) &&
           QTask_IsQTaskTypeDerived(type, base);
}

}  // namespace

void HumanRemote_WriteDamageMessage(uint8_t* out, int32_t time, float damage, int32_t part, int32_t kind,
                                    int32_t victimID, int32_t attackerID, const Real64x3* point,
                                    const Real32x3* direction) {
    // Zeroing first leaves a missing point or direction as zeros.
    std::memset(out, 0, DAMG_SIZE);
    // Layout: tag, time, damage, part, kind, victim and attacker in 4-byte words, then the point
    // as three doubles from 28 and the direction as three floats from 52, ending at 64.
    Network_WriteU32LE(out, uint32_t(NetManager_Code("DAMG")));
    Network_WriteU32LE(out + 4, uint32_t(time));
    PutF32(out + 8, damage);
    Network_WriteI32LE(out + 12, part);
    Network_WriteI32LE(out + 16, kind);
    Network_WriteI32LE(out + 20, victimID);
    Network_WriteI32LE(out + 24, attackerID);
    if (point) {
        PutF64(out + 28, point->x);
        PutF64(out + 36, point->y);
        PutF64(out + 44, point->z);
    }
    if (direction) {
        PutF32(out + 52, direction->x);
        PutF32(out + 56, direction->y);
        PutF32(out + 60, direction->z);
    }
}

void HumanRemote_WriteKillMessage(uint8_t* out, int32_t time, int32_t attackerID, int32_t victimID, int32_t part,
                                  int32_t kind, int32_t weaponID, int32_t isSpawnKill) {
    // Layout: tag, time, attacker, victim, part, kind and weapon id in 4-byte words, then the
    // spawn-kill flag as one byte at 28.
    std::memset(out, 0, KILL_SIZE);
    Network_WriteU32LE(out, uint32_t(NetManager_Code("KILL")));
    Network_WriteU32LE(out + 4, uint32_t(time));
    Network_WriteI32LE(out + 8, attackerID);
    Network_WriteI32LE(out + 12, victimID);
    Network_WriteI32LE(out + 16, part);
    Network_WriteI32LE(out + 20, kind);
    Network_WriteI32LE(out + 24, weaponID);
    out[28] = isSpawnKill ? 1 : 0;
}

int32_t HumanRemote_GetExplosionKind(const ExplosionHitInfo* explosion) {
    const QTaskType owner = static_cast<QTaskType>(explosion->eOwnerType);
    // A mine owner wins over a mine field; anything else counts as an explosion.
    return IsOfType(owner, Mine_GetQTaskType())        ? HUMANREMOTE_KIND_MINE
           : IsOfType(owner, MineField_GetQTaskType()) ? HUMANREMOTE_KIND_MINE_FIELD
                                                       : HUMANREMOTE_KIND_EXPLOSION;
}

void* HumanRemote_WeaponHitHandler(QTask* task, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    HitClients c{};
    if (!hit || !HitCounts(task, hit->ptShooter, &c)) return nullptr;
    // Same-team hits are ignored unless team damage is on; hits with no client attacker always
    // count.
    if (c.nAttacker >= 0 && NetGame_GetClientTeam(c.nAttacker) == NetGame_GetClientTeam(c.nVictim) &&
        !NetGame_IsTeamDamage())
        return nullptr;
    Human* h = Human_Get(task);
    // The part comes from where the weapon hit the body.
    const int32_t part = HumanDamage_GetDamagePartFromWeaponHit(&h->Damage, task, hit);
    Human_ResolveDamage(task, part, hit->fDamage);
    Human_UpdateDie(task);
    // The firing weapon attaches its type and its fire source (none for a stab).
    const auto* weapon = static_cast<const WeaponType*>(hit->apWeaponData[0]);
    // A second weapon datum marks a fired shot; without it the hit is close combat.
    const int32_t kind = hit->apWeaponData[1] ? HUMANREMOTE_KIND_BULLET : HUMANREMOTE_KIND_CLOSE_COMBAT;
    uint8_t m[DAMG_SIZE];
    const Real64x3 origin{};
    // Without a hit record the point sent is the origin.
    WriteDamage(m, hit->fDamage, part, kind, c, hit->ptHit ? &hit->ptHit->vHitPoint : &origin, &hit->vLine);
    const int32_t local = NetGame_GetLocalNetworkID();
    // The victim's client always gets the message; a client attacker gets the same copy.
    NetGame_SendGameMessage(c.nVictim, local, 0, m, DAMG_SIZE);
    if (c.nAttacker >= 0) NetGame_SendGameMessage(c.nAttacker, local, 0, m, DAMG_SIZE);
    // The weapon id goes with the kill only when both a client attacker and the weapon type exist;
    // else -1.
    if (IsKilled(task)) SendKill(task, c, part, kind, c.nAttacker >= 0 && weapon ? weapon->iWeaponID : -1);
    return nullptr;
}

// Peers know no electric kind: a fence's kill reads as the environment's.
void* HumanRemote_ElectricDamageHandler(QTask* task, void*) {
    HitClients c{};
    HumanRemote* r = HumanRemote_Get(task);
    // Within the timeout further shocks do nothing; HumanRemote_Update counts it down each update.
    if (r->nElectricDamageTimeOut > 0 || !HitCounts(task, nullptr, &c)) return nullptr;
    r->nElectricDamageTimeOut = HUMANPLAYER_ELECTRIC_TIMEOUT;
    // Each shock does the fence damage of the general player settings to the chest.
    const float damage = HumanPlayer_tGeneral.vElectricFenceDamageScale;
    Human_ResolveDamage(task, PART_CHEST, damage);
    Human_UpdateDie(task);
    uint8_t m[DAMG_SIZE];
    WriteDamage(m, damage, PART_CHEST, HUMANREMOTE_KIND_FALL, c, nullptr, nullptr);
    // Only the victim's client is told; there is no attacker.
    NetGame_SendGameMessage(c.nVictim, NetGame_GetLocalNetworkID(), 0, m, DAMG_SIZE);
    if (IsKilled(task)) SendKill(task, c, PART_CHEST, HUMANREMOTE_KIND_FALL, -1);
    return nullptr;
}

void* HumanRemote_ExplosionHitHandler(QTask* task, void* context) {
    const auto* explosion = static_cast<const ExplosionHitInfo*>(context);
    HitClients c{};
    if (!explosion || !HitCounts(task, explosion->ptOwner, &c)) return nullptr;
    Human* h = Human_Get(task);
    // The chest is recorded as the last part before the explosion damage is resolved.
    h->Damage.nLastPart = PART_CHEST;
    const float damage = GameFunctions_ResolveExplosionHit(explosion, task, PositionOf(task),
                                                           BoneDynCubeObj_GetRadius(task) / 3.0f);
    // No damage means no message and no kill.
    if (damage == 0.0f) return nullptr;
    Human_ResolveDamage(task, PART_CHEST, damage);
    Human_UpdateDie(task);
    uint8_t m[DAMG_SIZE];
    WriteDamage(m, damage, PART_CHEST, HUMANREMOTE_KIND_EXPLOSION, c, nullptr, nullptr);
    NetGame_SendGameMessage(c.nVictim, NetGame_GetLocalNetworkID(), 0, m, DAMG_SIZE);
    if (!IsKilled(task)) return nullptr;
    const int32_t kind = HumanRemote_GetExplosionKind(explosion);
    // A client attacker implies a human attacker, so its current weapon gives the kill's weapon
    // id, or -1 without one.
    WeaponHandler* weapons = c.nAttacker >= 0 ? Human_Get(c.ptAttackerHuman)->ptWeapon : nullptr;
    const WeaponType* current = weapons ? Weapon_GetCurrentWeaponType(weapons) : nullptr;
    SendKill(task, c, PART_CHEST, kind, current ? current->iWeaponID : -1);
    return nullptr;
}
