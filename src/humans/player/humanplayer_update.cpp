/*
 * Runs the local player's logic tick and the lighter redraw between ticks. HumanPlayer_Update
 * works in a fixed order. It gates jumping, settles the weapon choice and the water limits, and
 * runs the tState and Action state machines. It then applies climbing, updates body and view,
 * moves the body, animates, fires any pending shot, and handles pickups and the screen-flash
 * decays. HumanPlayer_StateSignalHandler compares avChannel with last tick's avLastChannel and
 * turns the input into signal bits, resetting nPerfectShotTimer when moving or acting keys are
 * used. bStateSignal, bAllowedMoves and the channels are shared by these steps, so an earlier step
 * can veto what a later one sees.
 */
#include "humans/player/humanplayer_update.h"

#include <cmath>
#include <cstring>

#include "environment/water.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humancamera.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "level/gamestate.h"
#include "models/animcontroller.h"
#include "models/modelobj.h"
#include "presentation/debugtext.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"

namespace {

// Both tables have the same four-step shape and differ only in the signal they watch: fire here,
// next weapon in the second.
constexpr StateSequenceStep kDoubleFire[4] = {
    {1, 0, HUMANPLAYER_SIGNAL_FIRE}, {0, 6, HUMANPLAYER_SIGNAL_FIRE},
    {1, 6, HUMANPLAYER_SIGNAL_FIRE}, {0, 6, HUMANPLAYER_SIGNAL_FIRE}};
constexpr StateSequenceStep kDoubleChangeWeapon[4] = {
    {1, 0, HUMANPLAYER_SIGNAL_NEXT_WEAPON}, {0, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON},
    {1, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON}, {0, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON}};

// A channel counts as held whenever it is non-zero, so a value of either sign counts.
bool Held(const Human* h, int32_t channel) { return h->avChannel[channel] != 0.0f; }
bool WasHeld(const Human* h, int32_t channel) { return h->avLastChannel[channel] != 0.0f; }
// Rising edge only: held this tick and not last tick, so a key kept down gives a single press.
bool Pressed(const Human* h, int32_t channel) { return Held(h, channel) && !WasHeld(h, channel); }

// The weapon's second fire slot is a zoom.
bool SecondSlotZooms(const WeaponType* type) {
    // False when the zoom type is undefined, slot 1 has no fire type or its type is invalid;
    // otherwise true only if slot 1's type derives from the zoom type.
    const QTaskType zoom = Zoom_GetQTaskType();
    const int32_t fire = type->atSlot[1].eFireType;
    return zoom != QTASK_TYPE_UNDEFINED && fire != TASKTYPE_NONE && QTask_IsQTaskTypeValid(fire) &&
           QTask_IsQTaskTypeDerived(static_cast<QTaskType>(fire), zoom);
}

constexpr int32_t kJumpWaitTicks = 15;
// Ground whose normal has a smaller z is steeper than this angle, and there the forward and
// backward input is cleared.
constexpr float kSteepGroundZ = 0.64279f;  // cos 50 degrees
// In world units, a thousandth of kWorldMeter; a dead swimmer this close to the target depth is
// left where it is.
constexpr float kFloatSlack = 4.096f;
// Per-tick decrements: a damage flash at 1 fades in 45 ticks, and a flash-bang loses 1 per 60
// ticks above 1 and 1 per 120 ticks at or below it.
constexpr float kDamageFlashStep = 0.022222223f;
constexpr float kFlashBangFastStep = 0.016666668f;
constexpr float kFlashBangSlowStep = 0.008333334f;
// World units per meter, used to print the position in meters.
constexpr double kWorldMeter = 4096.0;

// Writable position of the model, where Human_GetPos gives it read-only.
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Counts toward 0 without passing it: 0.03 with step 0.022222223 becomes about 0.0078, then 0. A
// value at or below the step, negatives included, goes straight to 0.
void Decay(float* value, float step) {
    if (*value == 0.0f) return;
    *value = *value > step ? *value - step : 0.0f;
}

// Water depth, its gates on crouching, lying and the deep-water signal.
void UpdateWater(QTask* player, Human* h) {
    const Real64x3* position = Human_GetPos(player);
    // When under water the call fills the depth and the water index; otherwise the depth is reset
    // to 0.
    if (!Water_IsUnderWater(&h->vWaterDepth, position, &h->nWaterIndex)) {
        h->vWaterDepth = 0.0f;
    } else {
        const int32_t state = h->tState.nStateState;
        // Treading water and turning on the spot make the effect with the running flag off,
        // standing still makes none, and every other state passes isRunning.
        if (state == HUMANPLAYER_STATE_TREAD_WATER || state == HUMANPLAYER_STATE_STAND_TURN)
            Water_PlayerMovementEffect(position, h->nWaterIndex, 0);
        else if (state != HUMANPLAYER_STATE_STAND)
            Water_PlayerMovementEffect(position, h->nWaterIndex, h->isRunning);
    }
    // These gates only clear bits and nothing here gives the moves back; deeper water clears more,
    // lying first and then crouching too.
    if (h->vWaterDepth >= HUMANPLAYER_DEPTH_NO_LYING) h->bAllowedMoves &= ~HUMAN_MOVE_LIE;
    if (h->vWaterDepth >= HUMANPLAYER_DEPTH_NO_CROUCH) h->bAllowedMoves &= ~(HUMAN_MOVE_CROUCH | HUMAN_MOVE_LIE);
    // The deep-water bit is set or cleared on every call, so it follows the current depth.
    if (h->vWaterDepth >= HUMANPLAYER_DEPTH_DEEP) h->tState.bStateSignal |= HUMANPLAYER_SIGNAL_DEEP_WATER;
    else h->tState.bStateSignal &= ~HUMANPLAYER_SIGNAL_DEEP_WATER;
}

// The body's move of this tick: carried by what it is attached to, else
// walking by the states' ground speed.
void MoveBody(QTask* player, HumanPlayer* p) {
    Human* h = &p->tHuman;
    const int32_t state = h->tState.nStateState;
    // Flying and waiting for the network leave the body where it is.
    if (state == HUMANPLAYER_STATE_FLY || state == HUMANPLAYER_STATE_NETWORK_WAIT) return;
    // Attached: ground collision runs from the current position, then Human_Attach places the body
    // on its carrier, and the tick's move is measured from tPrevPos to the new position.
    if (Human_GetAttachTask(player)) {
        Real64x3* position = PositionOf(player);
        const Real64x3 from = *position;
        Real32x3 step{};
        Human_GroundCollision(player, &from, position, &step, &h->tState.bStateSignal, HUMAN_STEP_HEIGHT);
        Human_Attach(player);
        const Real64x3 now = *PositionOf(player);
        // tMoveDelta is what HumanPlayer_ExtrapolatePos carries forward between ticks.
        h->tMoveDelta = Real32x3{float(now.x - h->tPrevPos.x), float(now.y - h->tPrevPos.y),
                                 float(now.z - h->tPrevPos.z)};
        h->tPrevPos = now;
        return;
    }
    // On the ground and alive, the states' ground speed is added to this tick's translation;
    // otherwise it is zeroed so it cannot carry over to a later landing.
    if ((h->tState.bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND) && !h->isDead) {
        h->tDeltaTranslation.x += p->tGroundMoveSpeed.x;
        h->tDeltaTranslation.y += p->tGroundMoveSpeed.y;
        h->tDeltaTranslation.z += p->tGroundMoveSpeed.z;
    } else {
        p->tGroundMoveSpeed = Real32x3{};
    }
    Human_Move(player);
}

void PrintPosition(QTask* player) {
    const Real64x3* at = Human_GetPos(player);
    DebugText_printf("Player position: %.2f, %.2f, %.2f\n", at->x / kWorldMeter, at->y / kWorldMeter,
                     at->z / kWorldMeter);
    QTask* camera = GameState_GetHumanCamera();
    if (!camera) return;
    const Real32x9& o = HumanCamera_Get(camera)->tOrientation;
    // The camera's third column is taken as its looking direction.
    const Real32x3 direction{o.m02, o.m12, o.m22};
    float pitch = 0.0f, heading = 0.0f;
    Real32x3_GetAngles(&direction, &pitch, &heading);
    while (heading < 0.0f) heading += REAL32_2PI;
    DebugText_printf("Player orientation: %.2f, %.2f\n", pitch * 57.29578f, heading * 57.29578f);
}

}  // namespace

const StateSequence HumanPlayer_atSequence[HUMANPLAYER_NUM_SEQUENCES] = {{4, kDoubleFire}, {4, kDoubleChangeWeapon}};

uint32_t HumanPlayer_StateSignalHandler(State* state, void* owner) {
    QTask* player = static_cast<QTask*>(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* weapon = h->ptWeapon;
    // Only the HUMANPLAYER_SIGNAL_KEPT bits survive from the previous signal; every input bit is
    // rebuilt from the channels below.
    uint32_t s = state->bStateSignal & HUMANPLAYER_SIGNAL_KEPT;

    if (Held(h, HUMANPLAYER_CHANNEL_TURN)) s |= HUMANPLAYER_SIGNAL_TURN;
    if (HumanAnim_GetFlags(player) & ANIMCONTROLLER_END_REACHED) s |= HUMANPLAYER_SIGNAL_ANIM_DONE;

    // Runs when the walk toggle and the modifier agree: toggle off with the modifier up runs, and
    // toggle on with the modifier held also runs; a mismatch walks.
    if ((p->isWalk != 0) == Held(h, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN)) {
        Human_SetRunning(player, 1);
        s &= ~HUMANPLAYER_SIGNAL_WALKING;
    } else {
        Human_SetRunning(player, 0);
        s |= HUMANPLAYER_SIGNAL_WALKING;
    }

    // A bit for each held key; the keys that move or act spoil a perfect shot.
    struct KeyBit {
        int32_t nChannel;
        uint32_t bBit;
    };
    constexpr KeyBit kMoves[] = {{HUMANPLAYER_CHANNEL_LEFT, HUMANPLAYER_SIGNAL_LEFT},
                                 {HUMANPLAYER_CHANNEL_RIGHT, HUMANPLAYER_SIGNAL_RIGHT},
                                 {HUMANPLAYER_CHANNEL_FORWARD, HUMANPLAYER_SIGNAL_FORWARD},
                                 {HUMANPLAYER_CHANNEL_BACKWARD, HUMANPLAYER_SIGNAL_BACKWARD}};
    // Held movement keys reset the perfect-shot timer on every tick they are down.
    for (const KeyBit& k : kMoves) {
        if (!Held(h, k.nChannel)) continue;
        s |= k.bBit;
        p->nPerfectShotTimer = 0;
    }

    const bool isDesignator = Human_IsLaserDesignatorActive(player) != 0;
    // With the laser designator out, fire shoots fire type 1 unless zoom fire mode is on, and
    // nBusyTicks is held at 0 while the key is down.
    if (Held(h, HUMANPLAYER_CHANNEL_FIRE)) {
        if (isDesignator && weapon) {
            if (!Human_IsZoomFireModeActive(player)) Weapon_Fire(weapon, 1);
            weapon->nBusyTicks = 0;
        }
        s |= HUMANPLAYER_SIGNAL_FIRE;
    } else if (isDesignator && weapon && Human_IsZoomFireModeActive(player)) {
        // The designator keeps its dot on the target.
        Weapon_Fire(weapon, 1);
    }

    if (Held(h, HUMANPLAYER_CHANNEL_ALTERNATE_FIRE)) {
        if (!isDesignator) s |= HUMANPLAYER_SIGNAL_ALTERNATE_FIRE;
        else h->avChannel[HUMANPLAYER_CHANNEL_ALTERNATE_FIRE] = 0.0f;
        const WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
        // A second slot that zooms while zoomed mode is not allowed has its channel zeroed instead
        // of signalling.
        if (type && SecondSlotZooms(type) && !HumanPlayer_IsZoomedModeAllowed(player))
            h->avChannel[HUMANPLAYER_CHANNEL_ALTERNATE_FIRE] = 0.0f;
        else
            s |= HUMANPLAYER_SIGNAL_ALTERNATE_FIRE;
    }

    constexpr KeyBit kActs[] = {{HUMANPLAYER_CHANNEL_RELOAD, HUMANPLAYER_SIGNAL_RELOAD},
                                {HUMANPLAYER_CHANNEL_ACTIVATE, HUMANPLAYER_SIGNAL_ACTIVATE}};
    for (const KeyBit& k : kActs) {
        if (!Held(h, k.nChannel)) continue;
        s |= k.bBit;
        p->nPerfectShotTimer = 0;
    }

    constexpr KeyBit kStances[] = {{HUMANPLAYER_CHANNEL_RAISE_STANCE, HUMANPLAYER_SIGNAL_RAISE_STANCE},
                                   {HUMANPLAYER_CHANNEL_LOWER_STANCE, HUMANPLAYER_SIGNAL_LOWER_STANCE}};
    // Stance keys use the press edge, so holding one changes stance only once.
    for (const KeyBit& k : kStances) {
        if (!Pressed(h, k.nChannel)) continue;
        s |= k.bBit;
        p->nPerfectShotTimer = 0;
    }
    if (Pressed(h, HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE)) {
        // Pose 2 stands up from flat; any other pose lies down.
        s |= h->ePose == 2 ? HUMANPLAYER_SIGNAL_STAND_FROM_FLAT : HUMANPLAYER_SIGNAL_LIE_DOWN;
        p->nPerfectShotTimer = 0;
    }

    if (Held(h, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN)) s |= HUMANPLAYER_SIGNAL_MODIFY_WALK_RUN;

    if (Held(h, HUMANPLAYER_CHANNEL_CROUCH)) s |= HUMANPLAYER_SIGNAL_CROUCH;
    // Crouch resets the timer on each change, pressing or releasing, not on every tick while held.
    if (Held(h, HUMANPLAYER_CHANNEL_CROUCH) != WasHeld(h, HUMANPLAYER_CHANNEL_CROUCH)) p->nPerfectShotTimer = 0;

    constexpr KeyBit kOthers[] = {{HUMANPLAYER_CHANNEL_JUMP, HUMANPLAYER_SIGNAL_JUMP},
                                  {HUMANPLAYER_CHANNEL_NEXT_WEAPON, HUMANPLAYER_SIGNAL_NEXT_WEAPON}};
    for (const KeyBit& k : kOthers) {
        if (!Held(h, k.nChannel)) continue;
        s |= k.bBit;
        p->nPerfectShotTimer = 0;
    }

    // Zoom keys scroll the action menu by one entry and also zoom the weapon, 1.0 in and 0.0 out.
    if (Pressed(h, HUMANPLAYER_CHANNEL_ZOOM_IN)) {
        ActionMenuScreen_Scroll(1);
        if (weapon) Weapon_Zoom(weapon, 1.0f);
        p->nPerfectShotTimer = 0;
    }
    if (Pressed(h, HUMANPLAYER_CHANNEL_ZOOM_OUT)) {
        ActionMenuScreen_Scroll(-1);
        if (weapon) Weapon_Zoom(weapon, 0.0f);
        p->nPerfectShotTimer = 0;
    }

    // The result is both stored in the state and returned.
    state->bStateSignal = s;
    return s;
}

void HumanPlayer_Update(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    float* channel = h->avChannel;
    uint32_t& signal = h->tState.bStateSignal;

    // A jump again only 15 ticks after landing or a hit.
    if (!(signal & HUMANPLAYER_SIGNAL_ON_GROUND) || (signal & HUMANPLAYER_SIGNAL_HIT)) {
        p->nJumpWaitTimer = kJumpWaitTicks;
        h->bAllowedMoves &= ~HUMAN_MOVE_JUMP;
    } else if (p->nJumpWaitTimer != 0) {
        h->bAllowedMoves &= ~HUMAN_MOVE_JUMP;
        --p->nJumpWaitTimer;
    }

    Human_UpdateDie(player);
    Human_UpdateActivate(player);
    // Category keys write the select channel first, so HumanPlayer_SelectWeapon below sees that
    // request in the same tick.
    HumanPlayer_SelectWeaponFromCategory(player);
    // While the map computer is up, the weapon keys page it instead.
    if (!(Computer_GetComputerQTask() &&
          (channel[HUMANPLAYER_CHANNEL_NEXT_WEAPON] != 0.0f || channel[HUMANPLAYER_CHANNEL_PREV_WEAPON] != 0.0f)))
        HumanPlayer_SelectWeapon(player, 0);
    // Cleared before the state machines run, so a locked activate never reaches the signal.
    if (p->isPlayerActivateLocked) channel[HUMANPLAYER_CHANNEL_ACTIVATE] = 0.0f;

    UpdateWater(player, h);
    h->isOnFoot = !Human_GetAttachTask(player) && !p->isSwimming ? 1 : 0;
    // On ground steeper than kSteepGroundZ the forward and backward channels are cleared before
    // the states read them.
    if (Human_GetGroundTask(player) && h->tGroundTrace.vNormal.z < kSteepGroundZ) {
        channel[HUMANPLAYER_CHANNEL_FORWARD] = 0.0f;
        channel[HUMANPLAYER_CHANNEL_BACKWARD] = 0.0f;
    }
    if (h->ptWeapon && Weapon_IsActiveWeaponMissileLauncher(h->ptWeapon)) h->bAllowedMoves &= ~HUMAN_MOVE_LIE;
    // Any computer screen key blocks firing for this tick.
    for (int32_t c : {HUMANPLAYER_CHANNEL_COMPUTER_MAP, HUMANPLAYER_CHANNEL_COMPUTER_LOG,
                      HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES, HUMANPLAYER_CHANNEL_COMPUTER_HQ})
        if (channel[c] != 0.0f) channel[HUMANPLAYER_CHANNEL_FIRE] = 0.0f;

    // Body states run before action states, both after the channel edits above.
    State_Run(&h->tState, player);
    State_Run(&p->Action, player);

    // The walk toggle flips on its press edge, after the handler has already used the old isWalk
    // this tick.
    if (channel[HUMANPLAYER_CHANNEL_TOGGLE_WALK_RUN] != 0.0f &&
        h->avLastChannel[HUMANPLAYER_CHANNEL_TOGGLE_WALK_RUN] == 0.0f)
        p->isWalk = p->isWalk ? 0 : 1;
    // Any pose from 1 up forces walking, overriding whatever the handler chose.
    if (h->ePose >= 1) Human_SetRunning(player, 0);

    if (p->isInitClimbLadder || p->isClimbLadder) HumanPlayer_ClimbLadder(player);
    if (p->isInitClimbFence || p->isClimbFence) HumanPlayer_ClimbFence(player);
    if (p->isInitClimbWire || p->isClimbWire) HumanPlayer_ClimbWire(player);
    if (p->isInitSlideWire || p->isSlideWire) HumanPlayer_SlideWire(player);

    // Cleared after the jump gate and both state machines have seen it, so a hit lasts one tick
    // unless it is set again.
    signal &= ~HUMANPLAYER_SIGNAL_HIT;

    Human_UpdateBody(player);
    if (h->ptHumanView) HumanView_UpdateView(h->ptHumanView, player);
    HumanPlayer_CheckViewCollision(player);

    // Scaling comes before MoveBody adds the ground speed, so that speed is never scaled.
    if (!h->isDisableDeltaTranslationScale) {
        const float scale = HumanPlayer_GetDeltaTranslationScale();
        h->tDeltaTranslation.x *= scale;
        h->tDeltaTranslation.y *= scale;
        h->tDeltaTranslation.z *= scale;
    }

    // A dead swimmer hangs 1.4 m under the surface.
    const float sink = h->vWaterDepth - HUMANPLAYER_DEPTH_DEEP;
    // Worked: with the depth 100 units past HUMANPLAYER_DEPTH_DEEP, z is raised by 100 and all
    // speeds are zeroed; within kFloatSlack either way the body is left alone.
    if (h->isDead && p->isSwimming && std::fabs(sink) > kFloatSlack) {
        h->tSpeed = h->tImpactSpeed = Real32x3{};
        const Real64x3* at = Human_GetPos(player);
        const Real64x3 raised{at->x, at->y, at->z + sink};
        Human_PopPosition(player, &raised);
        p->tGroundMoveSpeed = Real32x3{};
    }

    MoveBody(player, p);

    // Lying off a train, the body is tilted toward the averaged ground normal, and its platform
    // position and attachments follow.
    if (h->ePose == 2 && !HumanPlayer_IsOnTrain(player)) {
        Human_InterpolateZAxisToAveragedGroundNormal(player);
        Human_UpdatePlatformPos(player, 0, 1);
        ModelObj_UpdateAttachments(player);
    }

    HumanAnim_UpdateAnim(player);
    if (h->ptHumanView) HumanView_UpdateBody(h->ptHumanView, player, 1);

    // A pending fire request is used once: it fires only when alive and armed, but it is cleared
    // either way and resets the perfect-shot timer.
    if (p->isFire) {
        if (!h->isDead && h->ptWeapon) Weapon_Fire(h->ptWeapon, p->nFireType);
        p->isFire = 0;
        p->nPerfectShotTimer = 0;
    }

    if (h->ptWeapon) Weapon_UpdateStatus(h->ptWeapon);
    Human_Notify(player);
    HumanPlayer_Pickup(player);
    ActionMenuScreen_Update(ActionMenuScreen_GetQTask());
    HumanPlayer_UpdateDamageFlash(player);
    HumanPlayer_UpdateFlashBangFlash(player);
    HumanPlayer_UpdateElectricDamage(player);

    if (p->isPrintPlayerPosition) PrintPosition(player);

    if (h->ptHumanView) {
        HumanView* v = HumanView_Get(h->ptHumanView);
        // View offsets ease back toward 0 by vOffsetReturnFactor each tick: with a factor of 0.25,
        // 8 becomes 6, then 4.5.
        v->vOffsetViewAlpha += (0.0f - v->vOffsetViewAlpha) * v->vOffsetReturnFactor;
        v->vOffsetViewGamma += (0.0f - v->vOffsetViewGamma) * v->vOffsetReturnFactor;
    }
    Human_NotifyPositionUpdated(player);
}

// Repeats the tick's body and view steps without state or movement, passing 0 to
// HumanView_UpdateBody where the tick passes 1; always returns null.
void* HumanPlayer_DrawInterpolateHandler(QTask* player) {
    Human* h = Human_Get(player);
    Human_UpdateBody(player);
    if (h->ptHumanView) HumanView_UpdateView(h->ptHumanView, player);
    HumanPlayer_CheckViewCollision(player);
    if (h->ptHumanView) HumanView_UpdateBody(h->ptHumanView, player, 0);
    return nullptr;
}

void HumanPlayer_ExtrapolatePos(QTask* player, Real64x3* out) {
    Human* h = Human_Get(player);
    const Real64x3* at = Human_GetPos(player);
    const int32_t elapsed = Timer_Read() - h->nPositionTime;
    // Against a wall, on a moving platform or with no time passed, the position is returned
    // unchanged.
    if ((h->tState.bStateSignal & HUMANPLAYER_SIGNAL_WALL) || Human_IsOnMovingPlatform(player) || elapsed < 1) {
        *out = *at;
    } else {
        // Elapsed time is scaled by 30 / 1000: 100 gives 3, so the position is moved by three
        // times tMoveDelta.
        const double ticks = double(elapsed) * 30.0 / 1000.0;
        *out = Real64x3{at->x + double(h->tMoveDelta.x) * ticks, at->y + double(h->tMoveDelta.y) * ticks,
                        at->z + double(h->tMoveDelta.z) * ticks};
    }
    Human_NotifyPositionUpdated(player);
}

void HumanPlayer_LockAction(QTask* player) { HumanPlayer_Get(player)->isLockAction = 1; }
void HumanPlayer_UnlockAction(QTask* player) { HumanPlayer_Get(player)->isLockAction = 0; }
void HumanPlayer_EnableProgressBar(QTask* player) { HumanPlayer_Get(player)->isProgressBar = 1; }
void HumanPlayer_DisableProgressBar(QTask* player) { HumanPlayer_Get(player)->isProgressBar = 0; }

void HumanPlayer_UpdateDamageFlash(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    // Each of the four damage flashes fades on its own at the same rate.
    for (float* flash : {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3})
        Decay(flash, kDamageFlashStep);
}

void HumanPlayer_UpdateFlashBangFlash(QTask* player) {
    float& flash = HumanPlayer_Get(player)->vFlashBangFlash;
    // Above 1 the flash-bang fades at the fast step, and at or below 1 at the slow one.
    Decay(&flash, flash > 1.0f ? kFlashBangFastStep : kFlashBangSlowStep);
}

void HumanPlayer_UpdateElectricDamage(QTask* player) {
    int32_t& timeOut = HumanPlayer_Get(player)->nElectricDamageTimeOut;
    // Counts down by one per tick and stops at 0.
    if (timeOut != 0) --timeOut;
}

void HumanPlayer_PlaySound(const char* name) {
    // Acts on the global player task rather than a given one, and plays only when that player has
    // a view.
    QTask* player = HumanPlayer_GetQTask();
    if (!name || !player) return;
    if (QTask* view = Human_Get(player)->ptHumanView) SoundSys_NewSoundFn(view, name);
}

void HumanPlayer_DeleteSoundTasks(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptActivateSoundQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptSlideSoundQTaskRef);
}
