// The player's airborne and water states: jump, fall, swim forward and
// backward and tread water, with the landing sounds, the weapon animations
// chosen by weapon type and the activation search while swimming.
#include <cstdint>

#include "environment/water.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_weapons.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/animcontroller.h"
#include "models/hierarchy.h"
#include "models/bonedyncubeobj.h"
#include "objects/elevator.h"
#include "presentation/soundsys.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"

namespace {

// The blend time passed when the jump and swim animations are set.
constexpr float kBlend = 0.2f;
// The eye is held 0.5 m higher while swimming.
constexpr float kSwimEyeRaise = 2048.0f;
// Depth beyond 1.4 m that is let be before the body is lifted.
constexpr float kSurfaceSlack = 4.096f;
// Speeds passed to Human_MoveOnGround; backward swimming runs at half the forward speed.
constexpr float kSwimForward = 163.84001f;
constexpr float kSwimBackward = 81.920006f;
// Precision kinds of the jump: standing and crouching.
constexpr int32_t kJumpPrecision = 7;
constexpr int32_t kCrouchJumpPrecision = 8;
constexpr int32_t kFallPrecision = 1;
// Animation slots.
constexpr int32_t kSlotRunningJump = 36;
constexpr int32_t kSlotCrouchJump = 68;
// Weapon animation that puts the weapon away.
constexpr int32_t kWeaponAnimAway = 2;
// The upper-body value restored on leaving the water; swimming sets it to 0.
constexpr int32_t kUpperBodyRaise = 12;
constexpr int32_t kStateSwimForward = 19;
constexpr int32_t kStateSwimBackward = 20;

// The state machine's owner is the player's task.
QTask* TaskOf(void* player) { return static_cast<QTask*>(player); }

// Strictly greater, so damage equal to the maximum counts as dead.
bool IsAlive(const Human* h) { return h->Damage.vMaxDamage > h->Damage.vDamage; }

// Used to tell a new stroke from an entry into the water.
bool IsSwimState(int32_t state) {
    return state == kStateSwimForward || state == kStateSwimBackward || state == HUMANPLAYER_STATE_TREAD_WATER;
}

// With no view task there is no sound.
void ViewSound(QTask* player, const char* name) {
    if (QTask* view = Human_Get(player)->ptHumanView) SoundSys_NewSoundFn(view, name);
}

// The sound of touching down: a splash under a water surface, else the
// ground material's landing sound.
void LandingSound(QTask* player) {
    Human* h = Human_Get(player);
    float depth = 0.0f;
    int32_t index = 0;
    // Only the result is used; the depth and the water index it writes are ignored.
    if (Water_IsUnderWater(&depth, Human_GetPos(player), &index)) {
        ViewSound(player, "water_land_01");
        return;
    }
    const GameMaterial* material = h->tGroundTrace.ptFrontMaterial;
    // No material, or one with an empty landing sound, lands silently.
    if (material && material->zLandSound[0] != '\0') ViewSound(player, material->zLandSound);
}

// The pose the body lands in: crouch or flat keep their state, else stand.
int32_t StateOfPose(int32_t pose) {
    if (pose == 1) return HUMANPLAYER_STATE_CROUCH;
    if (pose == 2) return HUMANPLAYER_STATE_FLAT;
    return HUMANPLAYER_STATE_STAND;
}

// The locomotion state a living jumper lands in, by pose, walk and keys.
int32_t LandingState(const Human* h, uint32_t s) {
    struct Keys {
        int32_t forward, backward, right, left, none;
    };
    static constexpr Keys kCrouch{26, 29, 32, 33, HUMANPLAYER_STATE_CROUCH};
    static constexpr Keys kWalk{11, 14, 17, 18, HUMANPLAYER_STATE_STAND};
    static constexpr Keys kRun{3, 6, 9, 10, HUMANPLAYER_STATE_STAND};
    const Keys& k = h->ePose == 1 ? kCrouch : (s & HUMANPLAYER_SIGNAL_WALKING) ? kWalk : kRun;
    if (s & HUMANPLAYER_SIGNAL_FORWARD) return k.forward;
    if (s & HUMANPLAYER_SIGNAL_BACKWARD) return k.backward;
    if (s & HUMANPLAYER_SIGNAL_RIGHT) return k.right;
    if (s & HUMANPLAYER_SIGNAL_LEFT) return k.left;
    return k.none;
}

// The shared end of a jump or fall: water, or the ground with the landing
// sound; true when the state changed. landed runs before the pose choice.
template <typename Landed, typename Next>
bool Touchdown(State* state, QTask* player, Landed landed, Next next) {
    Human* h = Human_Get(player);
    const uint32_t s = state->bStateSignal;
    if (s & HUMANPLAYER_SIGNAL_DEEP_WATER) {
        ViewSound(player, "water_land_02");
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_TREAD_WATER, player);
        return true;
    }
    if (!(s & HUMANPLAYER_SIGNAL_ON_GROUND)) return false;
    LandingSound(player);
    landed();
    if (IsAlive(h)) {
        HumanPlayer_ChangeState(state, next(), player);
    } else {
        Human_UpdateDie(player);
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_DIE, player);
    }
    return true;
}

// Holds the water 1.4 m up the body.
void KeepAtSurface(QTask* player) {
    Human* h = Human_Get(player);
    const float excess = h->vWaterDepth - HUMANPLAYER_DEPTH_DEEP;
    // The lift is the whole excess, once the excess passes the slack. An excess of 5 lifts the
    // body 5 units; an excess of 4 or a NaN depth leaves it alone. Ground move speed is zeroed
    // after the lift.
    if (!(excess > kSurfaceSlack)) return;
    const Real64x3* at = Human_GetPos(player);
    const Real64x3 raised{at->x, at->y, at->z + double(excess)};
    Human_PopPosition(player, &raised);
    HumanPlayer_Get(player)->tGroundMoveSpeed = Real32x3{};
}

// Out of the water onto the ground, or dead: true when the state changed.
bool LeaveWater(State* state, QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // The ground exit is tested before death, so a dead swimmer who has reached shallow ground
    // still goes to stand.
    if (h->vWaterDepth < HUMANPLAYER_DEPTH_DEEP && (state->bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND)) {
        if (QTask* view = h->ptHumanView) {
            HumanView_Get(view)->tPeekSpeed.z = 0.0f;
            HumanView_Get(view)->tPeekOffset.z = 0.0f;
        }
        // The weapon stored for restoring is activated once and then forgotten.
        if (p->ptRestoreWeaponType) {
            HumanPlayer_ActivateWeaponType(player, p->ptRestoreWeaponType);
            p->ptRestoreWeaponType = nullptr;
        }
        HumanPlayer_SetUpperBody(player, kUpperBodyRaise);
        // The action machine resumes at the weapon-change step after the unlock.
        p->Action.pfState = HumanPlayer_RunActionChangeWeapon2;
        p->isSwimming = 0;
        HumanPlayer_UnlockAction(player);
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
        return true;
    }
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_DEAD) {
        HumanPlayer_UnlockAction(player);
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_DIE, player);
        return true;
    }
    return false;
}

}  // namespace

// ---- Jump ----

int32_t HumanPlayer_InitStateJump(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // A lift underfoot sends the player straight back to stand without any jump setup.
    p->nSpeedHack = 0;
    // No jumping off a lift: it would leave the car behind.
    const QTask* ground = Human_GetGroundTask(player);
    if (ground && ground->nType == Elevator_GetQTaskType()) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
        return 0;
    }
    const bool isCrouching = h->ePose == 1;
    HumanAnim_SetAnimationAndTimeFromState(player, isCrouching ? kSlotCrouchJump : kSlotRunningJump, 0, kBlend);
    HumanPlayer_SetWeaponPrecision(player, isCrouching ? kCrouchJumpPrecision : kJumpPrecision);
    ViewSound(player, "jump_1");
    // The jump keeps the ground velocity and adds the general upward jump speed.
    h->tSpeed = h->tMoveSpeed;
    h->tSpeed.z += HumanPlayer_tGeneral.vUpwardJumpSpeed;
    // The snap happens before the step height is zeroed.
    Human_SnapFromGround(player);
    // No ground snap while rising.
    h->vStepHeight = 0.0f;
    state->pfState = HumanPlayer_RunStateJump;
    return 0;
}

int32_t HumanPlayer_RunStateJump(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    HumanPlayer_InAirControl(player);
    // Once the player stops rising the step height returns, so the ground can catch the fall.
    if (h->tSpeed.z <= 0.0f) h->vStepHeight = HUMAN_STEP_HEIGHT;
    // Precision follows the crouch signal each tick, while the start chose it from the pose.
    HumanPlayer_SetWeaponPrecision(
        player, (state->bStateSignal & HUMANPLAYER_SIGNAL_CROUCH) ? kCrouchJumpPrecision : kJumpPrecision);
    const uint32_t s = state->bStateSignal;
    // The landing state uses this tick's signals. The jump leaves clearing the speed to its exit,
    // so landed does nothing here.
    Touchdown(state, player, [] {}, [&] { return LandingState(h, s); });
    return 0;
}

int32_t HumanPlayer_ExitStateJump(State* /*state*/, void* owner) {
    Human* h = Human_Get(TaskOf(owner));
    h->tSpeed = Real32x3{};
    h->tImpactSpeed = Real32x3{};
    h->vStepHeight = HUMAN_STEP_HEIGHT;
    return 0;
}

// ---- Fall ----

int32_t HumanPlayer_InitStateFall(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // Animation comes from the pose's state number with no blend; unlike the jump there is no
    // upward speed.
    HumanAnim_SetAnimationAndTimeFromState(player, StateOfPose(h->ePose), 0, 0.0f);
    h->tSpeed = h->tMoveSpeed;
    HumanPlayer_SetWeaponPrecision(player, kFallPrecision);
    state->pfState = HumanPlayer_RunStateFall;
    return 0;
}

int32_t HumanPlayer_RunStateFall(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    HumanPlayer_InAirControl(player);
    // A fall clears its own speeds before the next state is chosen.
    Touchdown(
        state, player,
        [h] {
            h->tSpeed = Real32x3{};
            h->tImpactSpeed = Real32x3{};
        },
        [h] { return StateOfPose(h->ePose); });
    return 0;
}

// ---- Swim and tread water ----

int32_t HumanPlayer_InitStateSwim(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    if (QTask* view = h->ptHumanView) {
        HumanView_Get(view)->tPeekSpeed.z = 0.0f;
        HumanView_Get(view)->tPeekOffset.z = kSwimEyeRaise;
    }
    if (WeaponHandler* weapon = h->ptWeapon) {
        // A firing weapon has both fire slots released, and every weapon also stops its sounds and
        // drops its overlay.
        if (Weapon_GetStatus(weapon) != 0) {
            Weapon_ReleaseFire(weapon, 0);
            Weapon_ReleaseFire(weapon, 1);
        }
        Weapon_StopAllSound(weapon);
        Weapon_SetOverlayStatus(weapon, 0);
    }
    const int32_t number = state->nStateState;
    // The animation is picked by the state number itself, so the same start serves the forward,
    // backward and tread states.
    HumanAnim_SetAnimationAndTimeFromState(player, number, 0, kBlend);
    // Coming in from land the weapon goes away; between strokes it stays away.
    if (!IsSwimState(state->nStatePreviousState)) {
        p->Action.pfState = HumanPlayer_RunActionLock;
        HumanPlayer_SetWeaponTypeAnim(player, kWeaponAnimAway, 0, 0);
    }
    // Speed is cleared, the ground snap is dropped and the action is locked on every entry,
    // including stroke changes.
    h->tSpeed = Real32x3{};
    Human_SnapFromGround(player);
    HumanPlayer_LockAction(player);
    p->isSwimming = 1;
    HumanPlayer_SetUpperBody(player, 0);
    if (number == HUMANPLAYER_STATE_TREAD_WATER) {
        state->pfState = HumanPlayer_RunStateTreadWater;
        // The movement effect plays once, on entering tread water.
        Water_PlayerMovementEffect(Human_GetPos(player), h->nWaterIndex, h->isRunning);
    } else {
        // The first stroke sound comes on the next tick.
        state->bStateSignal |= HUMANPLAYER_SIGNAL_STOP_ANIMATION;
        state->pfState = HumanPlayer_RunStateSwim;
    }
    return 0;
}

// Each tick runs the activation search, the pending stroke sound, the surface hold and the
// movement, then the exit test, then the state choice. Forward wins when both keys are held.
// Neither key leads to treading water; releasing the current direction switches to the other
// stroke.
int32_t HumanPlayer_RunStateSwim(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_SwimUpdateActivate(player);
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_STOP_ANIMATION) {
        state->bStateSignal &= ~HUMANPLAYER_SIGNAL_STOP_ANIMATION;
        Human_CreateSwimStrokeSound(player);
    }
    KeepAtSurface(player);
    const uint32_t s = state->bStateSignal;
    const bool forward = (s & HUMANPLAYER_SIGNAL_FORWARD) != 0;
    const bool backward = (s & HUMANPLAYER_SIGNAL_BACKWARD) != 0;
    if (forward) Human_MoveOnGround(player, kSwimForward, 0.0f);
    else if (backward) Human_MoveOnGround(player, kSwimBackward, REAL32_PI);
    if (LeaveWater(state, player)) return 0;
    int32_t next = -1;
    if (!forward && !backward) next = HUMANPLAYER_STATE_TREAD_WATER;
    else if (state->nStateState == kStateSwimForward && !forward) next = kStateSwimBackward;
    else if (state->nStateState == kStateSwimBackward && !backward) next = kStateSwimForward;
    if (next >= 0) HumanPlayer_ChangeState(state, next, player);
    return 0;
}

int32_t HumanPlayer_RunStateTreadWater(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_SwimUpdateActivate(player);
    KeepAtSurface(player);
    if (LeaveWater(state, player)) return 0;
    const uint32_t s = state->bStateSignal;
    const bool forward = (s & HUMANPLAYER_SIGNAL_FORWARD) != 0;
    const bool backward = (s & HUMANPLAYER_SIGNAL_BACKWARD) != 0;
    // Holding both keys, or none, keeps the player treading.
    if (forward && !backward) HumanPlayer_ChangeState(state, kStateSwimForward, player);
    else if (backward && !forward) HumanPlayer_ChangeState(state, kStateSwimBackward, player);
    return 0;
}

// ---- Weapon animations and the swimmer's activation search ----

void HumanPlayer_SetWeaponTypeAnim(QTask* player, int32_t kind, int32_t startTime, int32_t isBackward) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponType* type = h->ptWeapon ? Weapon_GetCurrentWeaponType(h->ptWeapon) : nullptr;
    if (!type) return;
    QTask* view = h->ptHumanView;
    QTask* controller = view ? HumanView_Get(view)->ptWeaponController : nullptr;
    WeaponAnimRequest request{};
    request.ptHierarchy = view ? HumanView_Get(view)->tBoneDynCubeObj.ptHierarchy : nullptr;
    request.eKind = kind;
    request.iSlot = p->nFireType;
    request.ptParameters = &h->ptWeapon->tQTask;
    request.fSpeed = 1.0f;
    QTask_TriggerQTaskEvent(&type->tQTask, WeaponType_GetGetAnimQTaskEvent(), &request);
    if (!request.ptResult) {
        // Nothing to play: the action machine sees it done at once.
        if (controller) AnimController_Get(controller)->tSource.nFlags |= ANIMCONTROLLER_END_REACHED;
        p->Action.bStateSignal |= HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE;
        return;
    }
    const float factor = isBackward ? -request.fSpeed : request.fSpeed;
    const int32_t time = factor < 0.0f ? request.ptResult->nTotalTime - startTime : startTime;
    if (controller) {
        AnimController_SetAnimationAndTime(controller, request.ptResult, time);
        AnimController_ScaleAnimationTimeStep(controller, factor);
    }
    // Cleared only when an animation is really playing, so the action machine waits for it.
    p->Action.bStateSignal &= ~HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE;
}

// With no active world the evaluation stays zeroed, so a null found object is stored and any
// earlier choice is cleared. The search covers a sphere the size of the player's radius around its
// position.
void HumanPlayer_SwimUpdateActivate(QTask* player) {
    Human* h = Human_Get(player);
    World* world = World_ptActiveWorld;
    ActivateEvaluation e{};
    if (world) {
        e.ptActivator = player;
        HumanView_GetViewPosition(&e.vViewPosition, h->ptHumanView);
        Real32x9 view;
        HumanView_GetViewOrientation(&view, h->ptHumanView);
        const float rows[3][3] = {
            {view.m00, view.m01, view.m02}, {view.m10, view.m11, view.m12}, {view.m20, view.m21, view.m22}};
        // The view orientation is copied row by row into the evaluation's plain 3 × 3 array.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) e.aafViewOrientation[r][c] = rows[r][c];
        e.mActivatorOrientation = *Human_GetOrientation(player);
        // Any direction: the swimmer's view bobs with the strokes.
        e.fChoiceValue = REAL32_PI;
        e.fBestAngle = REAL32_PI;
        // The pair of words (0, 6.0) read as the record's one double: 2 m.
        e.vMaxDistance = 8192.0;
        World_TriggerQTaskEventSphere(world, GameFunctions_GetEvaluateActivateQTaskEvent(), &e, Human_GetPos(player),
                                      BoneDynCubeObj_GetRadius(player), 0xFFFFFFFFu);
    }
    Human_SetEvaluateActivateTask(player, e.ptFoundObject);
}
