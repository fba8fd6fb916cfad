// The soldier's action states (grenade throw, close combat, stand action,
// mounted gun, door, switch, silent kill) and the upper-body machine that
// raises, aims, fires, reloads and lowers the weapon on top of the lower body.
#include <cmath>
#include <cstdio>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_damage.h"
#include "ai/humansoldier_states.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "models/animcontroller.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "level/netgame.h"
#include "presentation/soundsys.h"
#include "weapons/grenade.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

namespace {

// State handlers receive their owner as void*; here the owner is the soldier's own task, so it is
// cast straight back.
QTask* TaskOf(void* soldier) { return static_cast<QTask*>(soldier); }
// Reinterprets the task as the soldier body, so it is used only on tasks that are soldier bodies.
HumanSoldier* SoldierOf(QTask* soldier) { return HumanSoldier_Get(soldier); }

// Short names for the signal bits the upper-body handlers and the action states test on every
// call.
constexpr uint32_t kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE, kGround = HUMANSOLDIER_SIGNAL_ON_GROUND;
constexpr uint32_t kUpperDone = HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE;
constexpr uint32_t kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr uint32_t kFire = HUMANSOLDIER_SIGNAL_FIRE, kReload = HUMANSOLDIER_SIGNAL_RELOAD;
constexpr uint32_t kTense = HUMANSOLDIER_SIGNAL_TENSE, kAim = HUMANSOLDIER_SIGNAL_AIM;
// What cuts a stand action short: its end, any move, fire or aim.
constexpr uint32_t kStandActionCut = kDone | HUMANSOLDIER_SIGNAL_MOVE | kFire | kAim;
// What takes the body off its mounted gun.
constexpr uint32_t kLeaveGun = kDie | HUMANSOLDIER_SIGNAL_STAND_ACTION;

// Upper-body animation states.
constexpr int32_t kUpperStand = HUMANSOLDIER_STATE_STAND;
// The aim handler plays the TENSE animation state, while the tense handler plays the separate
// TENSE_UPPER one.
constexpr int32_t kUpperFire = HUMANSOLDIER_ANIMSTATE_FIRE;
constexpr int32_t kUpperReload = HUMANSOLDIER_ANIMSTATE_RELOAD;
constexpr int32_t kUpperAim = HUMANSOLDIER_ANIMSTATE_TENSE;
constexpr int32_t kUpperRaise = HUMANSOLDIER_ANIMSTATE_WEAPON_RAISE;
constexpr int32_t kUpperTense = HUMANSOLDIER_ANIMSTATE_TENSE_UPPER;

// Blend times, in seconds, passed to the upper-body clear and play calls; zero elsewhere means the
// animation switches at once.
constexpr float kLowerWeaponBlend = 1.0f;  // seconds
constexpr float kFirstIdleBlend = 1.0f;
constexpr float kStandActionBlend = 0.5f;
// Converts animation controller time into seconds: a total of 2400 gives 0.5 s.
constexpr float kAnimTicksPerSecond = 4800.0f;
// The raise is timed against this: the leg time step is scaled by the raise's length divided by
// 0.5 s.
constexpr float kRaiseSeconds = 0.5f;

constexpr double kLowThrowDistance = 20480.0;  // 5 m
// Added to the flight time the agent computes for the throw, so the fuse is the flight ticks plus
// 15.
constexpr int32_t kFuseExtraTicks = 15;
constexpr int32_t kSilentKillRestTicks = 9600;  // animation time, 2 s

// The body's seat in the gun's frame: on foot, and kneeling at a vehicle gun.
constexpr Real32x3 kGunSeat{0.0f, -204.8f, -6348.8f};
// Both seats are rotated by the gun's frame before being added to the gun's activation position,
// so they follow the gun's heading.
constexpr Real32x3 kVehicleGunSeat{0.0f, -3686.4f, -3891.2f};

// Exactly four names; PlayChangeWeaponSound indexes them with a value masked to 0..3.
constexpr const char* kChangeWeaponSounds[] = {"changeweapon_01", "changeweapon_02", "changeweapon_03",
                                               "changeweapon_04"};

// ---- Animation helpers ----

void Play(QTask* soldier, int32_t state) { HumanAnim_SetAnimationAndTimeFromState(soldier, state, 0, 0.0f); }
// With the default blend of zero, the new upper-body animation replaces the old one at once.
void PlayUpper(QTask* soldier, int32_t state, float blend = 0.0f) {
    HumanAnim_SetUpperBodyAnimationAndTimeFromState(soldier, state, 0, blend);
}
// Clears the upper-body animation only; the upper-body handler stays as it was, unless the caller
// also sets it.
void ClearUpper(QTask* soldier, float blend = 0.0f) { HumanAnim_ClearUpperBodyAnimation(soldier, blend); }
// The handlers read a missing upper controller as the upper animation being cleared, and most of
// them then drop back to idle.
bool IsUpperLoaded(QTask* soldier) { return Human_Get(soldier)->tAnim.ptActiveUpperController != nullptr; }
// The full-body flag marks an action state as owning the whole body; IsBlocked and the hit handler
// read it, and the states clear it through HumanSoldier_ClearFullBodyFlag before leaving.
void SetFullBodyFlag(QTask* soldier) { SoldierOf(soldier)->bSoldierFlags |= HUMANSOLDIER_FLAG_FULL_BODY; }
bool IsFullBody(QTask* soldier) { return (SoldierOf(soldier)->bSoldierFlags & HUMANSOLDIER_FLAG_FULL_BODY) != 0; }
// This is the same signal word the lower-body state machine sees as state->bStateSignal.
uint32_t SignalOf(QTask* soldier) { return Human_Get(soldier)->tState.bStateSignal; }

// MaintainUpperBodyState calls whichever handler is stored here on the next tick.
void SetUpper(QTask* soldier, HumanSoldierUpperBodyFn handler) { SoldierOf(soldier)->pfUpperBodyState = handler; }
// Plays the upper-body animation and hands over to the handler.
void PlayUpperAndSet(QTask* soldier, int32_t state, HumanSoldierUpperBodyFn handler) {
    // The animation is started before the handler is stored, so the new handler's first call
    // already sees the upper controller loaded.
    PlayUpper(soldier, state);
    SetUpper(soldier, handler);
}
// Clears the upper animation and hands over to idle; on a later call, idle loads the stand
// animation again if nothing is blocking it.
void ClearToIdle(QTask* soldier, float blend = 0.0f) {
    ClearUpper(soldier, blend);
    SetUpper(soldier, HumanSoldier_IdleUpperBodySignalHandler);
}

// The upper body may not run its own animation: a whole-body animation, a
// death or lying down owns it.
bool IsBlocked(QTask* soldier) {
    // Any one of the three conditions is enough to block the upper body.
    return IsFullBody(soldier) || SoldierOf(soldier)->nDeathProgress != HUMANSOLDIER_ALIVE ||
           Human_Get(soldier)->ePose == 2;
}

void PlayChangeWeaponSound(QTask* soldier) {
    // Without a random state, no sound is played at all.
    Random* random = GameState_GetRandomState();
    if (!random) return;
    // The mask keeps the index within the four sound names.
    const uint32_t pick = Random_GetRandomNumberBelowLimit(random, 4) & 3;
    SoundSys_NewSoundFn(soldier, kChangeWeaponSounds[pick]);
}

// Lets go of fire slot 0; it does nothing when the body has no weapon handler.
void ReleaseFireSlot(QTask* soldier) {
    if (WeaponHandler* w = Human_Get(soldier)->ptWeapon) Weapon_ReleaseFire(w, 0);
}

// Fire, aim, reload or tense, the first requested in that order, takes the
// upper body on; none leaves it idle and cleared.
void FollowRequest(QTask* soldier, uint32_t signal) {
    // The order sets the priority: a signal that asks for both aim and reload plays aim. Callers
    // mask the signal first to narrow the choice.
    if (signal & kFire)
        PlayUpperAndSet(soldier, kUpperFire, HumanSoldier_FireUpperBodySignalHandler);
    else if (signal & kAim)
        PlayUpperAndSet(soldier, kUpperAim, HumanSoldier_AimUpperBodySignalHandler);
    else if (signal & kReload)
        PlayUpperAndSet(soldier, kUpperReload, HumanSoldier_ReloadUpperBodySignalHandler);
    else if (signal & kTense)
        PlayUpperAndSet(soldier, kUpperTense, HumanSoldier_TenseUpperBodySignalHandler);
    else
        ClearToIdle(soldier);
}

// ---- Lower-body helpers ----

// First match of the action states' shared tests, each later one overriding
// an earlier: off the ground, hit, death. -1: none.
int32_t FallHitOrDie(uint32_t signal) {
    // Each later test overwrites next: a body that is both off the ground and dying gets DIE.
    int32_t next = -1;
    if (!(signal & kGround)) next = HUMANSOLDIER_STATE_FALL;
    if (signal & kHit) next = HUMANSOLDIER_STATE_HIT;
    if (signal & kDie) next = HUMANSOLDIER_STATE_DIE;
    return next;
}
// The same tests, the first that holds deciding.
int32_t FirstFallHitOrDie(uint32_t signal) {
    // Here the first match wins: a body that is both off the ground and dying gets FALL.
    if (!(signal & kGround)) return HUMANSOLDIER_STATE_FALL;
    if (signal & kHit) return HUMANSOLDIER_STATE_HIT;
    if (signal & kDie) return HUMANSOLDIER_STATE_DIE;
    return -1;
}

// The throw: a grenade from the right hand along the agent's arc, when it
// finds one.
void ReleaseGrenade(QTask* soldier) {
    // Without an agent there is no aim to throw at, so nothing is thrown.
    QTask* agent = HumanSoldier_GetAgent(soldier);
    if (!agent) return;
    HumanAI* a = HumanAI_Get(agent);
    Real64x3 hand{};
    // The grenade starts from the right-hand bone's world position.
    BoneDynCubeObj_GetBonePositionFromName(soldier, &hand, "right hand");
    Real32x9 orientation{};
    Real32x3 velocity{};
    int32_t ticks = 0;
    // When the agent finds no arc to the target, the throw ends here: no grenade is made and
    // isGrenadeReleased stays 0.
    if (!HumanAI_GetGrenadeOrientationAndSpeedToTarget(&orientation, &velocity, agent, &hand, &ticks)) return;
    WeaponType* type = WeaponType_GetWeaponTypeFromID(a->nThrowWeaponID);
    const GrenadeTypeData* data = type ? Grenade_GetGrenadeType(type) : nullptr;
    // A server numbers its own grenades as it numbers the players': every
    // machine knows a grenade by its number.
    const bool isServer = GameState_GetGameMode() != GAME_GAMEMODE_SINGLEPLAYER && NetGame_GetLocalNetworkID() == 0;
    // Outside a server, the grenade is given number 0.
    const int32_t number = isServer ? Grenade_GetNextTaskID() : 0;
    // The fuse is the flight time plus kFuseExtraTicks: a 40-tick arc gives a 55-tick fuse.
    Grenade_New(Level_GetDynamicQTask(), number, soldier, &hand, &orientation, &velocity, type,
                ticks + kFuseExtraTicks);
    HumanAI_PlaySoundAtPosition(agent, "GV_75_01", 0);
    // Marks the throw as done, so the run state releases only one grenade per throw.
    SoldierOf(soldier)->isGrenadeReleased = 1;
    // The shout is sent only when the grenade type was found and its explosion type is normal.
    if (data && data->eExplosionType == GRENADE_EXPLOSIONTYPE_NORMAL) HumanAI_SendGrenadeShout(soldier, &a->vAimPosition);
}

// The stand action's animation: the agent's name with the weapon's own
// animation name, then with its class word, then bare.
Anim* FindStandActionAnim(QTask* soldier) {
    // The animation table's hierarchy is where the stand-action animations are looked up by name.
    WeaponTypeAnim* table = Human_GetWeaponTypeAnimPtr(soldier);
    Hierarchy* skeleton = table ? table->ptHierarchy : nullptr;
    WeaponHandler* handler = Human_Get(soldier)->ptWeapon;
    const WeaponType* type = handler ? Weapon_GetCurrentWeaponType(handler) : nullptr;
    QTask* agent = HumanSoldier_GetAgent(soldier);
    // If the skeleton, the weapon type or the agent is missing, no animation is returned, and
    // InitStateStandAction then goes back to stand.
    if (!skeleton || !type || !agent) return nullptr;
    const char* name = HumanAI_Get(agent)->zStandAnim;
    const char* word = "";
    // Weapon types not listed keep the empty word, so the second lookup becomes the agent's name
    // followed by a bare underscore.
    switch (type->eWeaponType) {
        case WEAPONTYPE_GUN: word = "rifle"; break;
        case WEAPONTYPE_PISTOL: word = "pistol"; break;
        case WEAPONTYPE_SHOTGUN: word = "shotgun"; break;
        default: break;
    }
    // Longer than any name the skeleton can hold: a cut name finds nothing.
    char full[sizeof type->zAnimationName + HUMANAI_SOUND_NAME_SIZE + 2];
    // For agent name N and weapon animation name A, the lookups go "N_A", then for a gun
    // "N_rifle", and finally "N" alone.
    std::snprintf(full, sizeof full, "%s_%s", name, type->zAnimationName);
    if (Anim* anim = Hierarchy_GetAnim(skeleton, full)) return anim;
    std::snprintf(full, sizeof full, "%s_%s", name, word);
    if (Anim* anim = Hierarchy_GetAnim(skeleton, full)) return anim;
    return Hierarchy_GetAnim(skeleton, name);
}

// Whether the agent stands on a vehicle node.
bool IsOnVehicleNode(QTask* soldier) {
    QTask* agent = HumanSoldier_GetAgent(soldier);
    if (!agent) return false;
    HumanAI* a = HumanAI_Get(agent);
    // A node index below zero means the agent is on no node.
    if (!a->ptGraph || a->nCurrentNode < 0) return false;
    const GraphNodeData* node = Graph_GetNode(&a->ptGraph->tGraph, a->nCurrentNode);
    return node && AIGraph_CheckNodeCriteria(node, AIGraph_GetVehicleNodeCriteria());
}

// Only the third angle is kept, and it is used as the heading passed to Human_PopOrientation.
float Heading(const Real32x9& m) {
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(&m, &alpha, &beta, &gamma);
    return gamma;
}

}  // namespace

// ---- The upper-body machine ----

void HumanSoldier_IdleUpperBodySignalHandler(QTask* soldier) {
    // When blocked, idle only clears the upper animation and stays the current handler, so it
    // picks up again once the block ends.
    if (IsBlocked(soldier)) {
        ClearUpper(soldier);
        return;
    }
    // Idle waits while the body mans a mounted gun, since a vehicle gun's upper animation runs
    // under this handler, and also while a blend is still running.
    if (Human_GetState(soldier) == HUMANSOLDIER_STATE_STATIONARY_GUN || !HumanAnim_IsBlendFinished(soldier)) return;
    const uint32_t signal = SignalOf(soldier);
    // A hit clears the upper animation and hands over to the hit handler, which sees no upper
    // controller.
    if (signal & kHit) {
        ClearUpper(soldier);
        SetUpper(soldier, HumanSoldier_HitUpperBodySignalHandler);
    } else if (signal & kReload) {
        PlayUpperAndSet(soldier, kUpperReload, HumanSoldier_ReloadUpperBodySignalHandler);
    } else if (!(signal & (kAim | kTense))) {
        if (!IsUpperLoaded(soldier)) {
            QTask* agent = HumanSoldier_GetAgent(soldier);
            // When the agent's isFirstUpdate flag is set, stand blends in over kFirstIdleBlend;
            // otherwise it starts at once.
            const bool isSettled = agent && HumanAI_Get(agent)->isFirstUpdate;
            PlayUpper(soldier, kUpperStand, isSettled ? kFirstIdleBlend : 0.0f);
        }
    } else {
        // Aim or tense requested: the weapon is raised first, with the change-weapon sound.
        PlayChangeWeaponSound(soldier);
        PlayUpperAndSet(soldier, kUpperRaise, HumanSoldier_RaiseWeaponUpperBodySignalHandler);
        // The legs keep pace with the raise.
        if (QTask* upper = Human_Get(soldier)->tAnim.ptActiveUpperController) {
            // A raise that lasts 4800 ticks takes 1 s, so the leg time step is scaled by 1 / 0.5 =
            // 2.
            const float seconds = float(AnimController_GetAnimationTotalTime(upper)) / kAnimTicksPerSecond;
            HumanAnim_ScaleAnimationTimeStep(soldier, seconds / kRaiseSeconds);
        }
    }
}

// Unlike FollowRequest, the raise puts reload ahead of fire when it finishes.
void HumanSoldier_RaiseWeaponUpperBodySignalHandler(QTask* soldier) {
    if (IsBlocked(soldier)) {
        ClearToIdle(soldier);
        return;
    }
    const uint32_t signal = SignalOf(soldier);
    // Nothing changes until the raise animation reports that it is done.
    if (!(signal & kUpperDone)) return;
    if (signal & kReload)
        PlayUpperAndSet(soldier, kUpperReload, HumanSoldier_ReloadUpperBodySignalHandler);
    else if (signal & kFire)
        PlayUpperAndSet(soldier, kUpperFire, HumanSoldier_FireUpperBodySignalHandler);
    else if (signal & kAim)
        PlayUpperAndSet(soldier, kUpperAim, HumanSoldier_AimUpperBodySignalHandler);
    else if (!(signal & kTense))
        SetUpper(soldier, HumanSoldier_IdleUpperBodySignalHandler);  // Idle clears the raised weapon
    else
        PlayUpperAndSet(soldier, kUpperTense, HumanSoldier_TenseUpperBodySignalHandler);
}

// The aim holds only while an upper animation is loaded, there is no hit or death, aim or tense is
// still requested and nothing blocks the upper body.
void HumanSoldier_AimUpperBodySignalHandler(QTask* soldier) {
    const uint32_t signal = SignalOf(soldier);
    const bool isKept = IsUpperLoaded(soldier) && !(signal & (kHit | kDie)) && (signal & (kTense | kAim)) &&
                        !IsBlocked(soldier);
    if (!isKept) {
        // The weapon comes down slowly.
        PlayChangeWeaponSound(soldier);
        ClearToIdle(soldier, kLowerWeaponBlend);
    } else if (signal & (kFire | kReload)) {
        // Only fire and reload are passed on, so fire wins over reload; otherwise the aim
        // animation keeps running.
        FollowRequest(soldier, signal & (kFire | kReload));
    }
}

void HumanSoldier_FireUpperBodySignalHandler(QTask* soldier) {
    WeaponHandler* w = Human_Get(soldier)->ptWeapon;
    const uint32_t signal = SignalOf(soldier);
    const bool isArmed = w && Weapon_GetCurrentWeaponType(w);
    // Losing the animation or the weapon, a block or a death ends firing: the trigger is let go
    // before the handler returns to idle.
    if (!IsUpperLoaded(soldier) || !isArmed || IsBlocked(soldier) || (signal & kDie)) {
        ReleaseFireSlot(soldier);
        ClearToIdle(soldier);
        return;
    }
    // The trigger is let go before the hit handler takes over, so the weapon does not keep firing
    // through the reaction.
    if (signal & kHit) {
        ReleaseFireSlot(soldier);
        SetUpper(soldier, HumanSoldier_HitUpperBodySignalHandler);
        return;
    }
    // The fire animation loops: it restarts each time it reports done.
    if (signal & kUpperDone) PlayUpper(soldier, kUpperFire);
    if (signal & kFire) {
        // While fire is requested, the weapon is fired on every call, and the handler stays on
        // fire.
        Weapon_Fire(w, 0);
        return;
    }
    ReleaseFireSlot(soldier);
    // The fire bit is absent here, so FollowRequest picks aim, reload, tense or idle.
    FollowRequest(soldier, signal);
}

void HumanSoldier_ReloadUpperBodySignalHandler(QTask* soldier) {
    const uint32_t signal = SignalOf(soldier);
    if (!IsUpperLoaded(soldier) || (signal & (kHit | kDie)) || IsBlocked(soldier)) {
        ClearToIdle(soldier);
        return;
    }
    if (!(signal & kUpperDone)) return;
    // The weapon reloads only when the reload animation ends; a reload that is cut short leaves
    // the weapon as it was.
    if (WeaponHandler* w = Human_Get(soldier)->ptWeapon) Weapon_Reload(w);
    // Reload is masked out, so a request that is still set does not start a second reload at once.
    FollowRequest(soldier, signal & ~kReload);
}

void HumanSoldier_TenseUpperBodySignalHandler(QTask* soldier) {
    const uint32_t signal = SignalOf(soldier);
    if ((signal & kDie) || !IsUpperLoaded(soldier) || !(signal & kTense) || IsBlocked(soldier)) {
        // Held ready, the weapon drops at once.
        ClearToIdle(soldier);
    } else if (signal & kHit) {
        SetUpper(soldier, HumanSoldier_HitUpperBodySignalHandler);
    } else if (signal & (kFire | kAim | kReload)) {
        // Tense steps aside for fire, aim or reload, in that order.
        FollowRequest(soldier, signal & (kFire | kAim | kReload));
    } else if (signal & kUpperDone) {
        // With nothing else asked for, the tense animation loops.
        PlayUpper(soldier, kUpperTense);
    }
}

void HumanSoldier_HitUpperBodySignalHandler(QTask* soldier) {
    // The hit handler waits for the lower-body done bit, not the upper one, unless the upper
    // animation is gone, the body is dying or an action owns the full body.
    const bool isLeaving = !IsUpperLoaded(soldier) || SoldierOf(soldier)->nDeathProgress != HUMANSOLDIER_ALIVE ||
                           IsFullBody(soldier) || (SignalOf(soldier) & kDone);
    if (!isLeaving) return;
    const uint32_t signal = SignalOf(soldier);
    // Tense alone is not passed on, so a body that only asks for tense after a hit returns to
    // idle.
    if (IsFullBody(soldier))
        ClearToIdle(soldier);
    else
        FollowRequest(soldier, signal & (kFire | kAim | kReload));
}

// ---- Grenade throw (12) ----

int32_t HumanSoldier_InitStateStandThrowGrenade(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    // Reset on each throw, so every throw can release one grenade.
    SoldierOf(soldier)->isGrenadeReleased = 0;
    ClearUpper(soldier);
    SetFullBodyFlag(soldier);
    QTask* agent = HumanSoldier_GetAgent(soldier);
    bool isLow = false;
    if (agent) {
        const Real64x3& aim = HumanAI_Get(agent)->vAimPosition;
        const Real64x3* at = Human_GetPos(soldier);
        const double dx = aim.x - at->x, dy = aim.y - at->y, dz = aim.z - at->z;
        // The aim point is compared with the body's position; 16384 units away is under the 20480
        // limit, so the low throw is used. Without an agent, the standard throw is played.
        isLow = std::sqrt(dx * dx + dy * dy + dz * dz) < kLowThrowDistance;
    }
    Play(soldier, isLow ? HUMANSOLDIER_ANIMSTATE_LOW_THROW : HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
    // The throw is played in place: the animation does not move the body.
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateStandThrowGrenade;
    return 0;
}

int32_t HumanSoldier_RunStateStandThrowGrenade(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    int32_t next = FallHitOrDie(state->bStateSignal);
    // The release is handled before any change of state, so a release that arrives in the same
    // tick as a hit still throws.
    if ((state->bStateSignal & HUMANSOLDIER_SIGNAL_GRENADE_RELEASE) && !SoldierOf(soldier)->isGrenadeReleased) {
        // The release is used up whether or not the throw finds an arc.
        state->bStateSignal &= ~HUMANSOLDIER_SIGNAL_GRENADE_RELEASE;
        ReleaseGrenade(soldier);
    }
    if (state->bStateSignal & kDone) next = HUMANSOLDIER_STATE_STAND;
    if (next < 0) return 0;
    // The full-body flag is cleared before the change, so the next state starts with the upper
    // body free.
    HumanSoldier_ClearFullBodyFlag(soldier);
    HumanSoldier_ChangeState(state, next, soldier);
    return 0;
}

// ---- Close combat (14) ----

int32_t HumanSoldier_InitStateStandCloseCombat(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    // Reset for each swing, so one strike is noted per animation.
    SoldierOf(soldier)->isStrikeDealt = 0;
    Play(soldier, HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateStandCloseCombat;
    return 0;
}

int32_t HumanSoldier_RunStateStandCloseCombat(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    // Fall, hit or death take the body out of the swing before the strike is looked at.
    const int32_t next = FirstFallHitOrDie(state->bStateSignal);
    if (next >= 0) {
        HumanSoldier_ChangeState(state, next, soldier);
        return 0;
    }
    // The strike is only noted: an AI soldier's blow damages no one.
    if ((state->bStateSignal & HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE) && !SoldierOf(soldier)->isStrikeDealt) {
        state->bStateSignal &= ~HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE;
        SoldierOf(soldier)->isStrikeDealt = 1;
    }
    if (state->bStateSignal & kDone) HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
    return 0;
}

// ---- Stand action (84) ----

int32_t HumanSoldier_InitStateStandAction(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Anim* anim = FindStandActionAnim(soldier);
    if (!anim) {
        HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
        return 0;
    }
    // The animation is found by name, not through the state table, and blends in over 0.5 s.
    HumanAnim_SetAnimation(soldier, anim, 0, kStandActionBlend);
    // Upper-body rotation is disabled for the action and enabled again only when the action is
    // cut.
    HumanAnim_DisableUpperBodyRotation(soldier);
    SetFullBodyFlag(soldier);
    ClearUpper(soldier);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateStandAction;
    return 0;
}

int32_t HumanSoldier_RunStateStandAction(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    const uint32_t signal = state->bStateSignal;
    const int32_t next = FirstFallHitOrDie(signal);
    if (next >= 0) {
        HumanSoldier_ChangeState(state, next, soldier);
        return 0;
    }
    // The action keeps going until it ends or a move, fire or aim is requested.
    if (!(signal & kStandActionCut)) return 0;
    HumanAnim_EnableUpperBodyRotation(soldier);
    // The animation may have lifted or sunk the root: the body follows it.
    Real64x3 at = *Human_GetPos(soldier);
    // Only the root's height is carried over to the body's position.
    at.z += Human_Get(soldier)->tBoneDynCubeObj.vRootOffset.z;
    Human_PopPosition(soldier, &at);
    HumanSoldier_ClearFullBodyFlag(soldier);
    // The action repeats only when it ended by itself and the repeat flag is set; a cut always
    // goes back to stand.
    const bool isRepeat = (signal & kDone) && SoldierOf(soldier)->isStandActionRepeat;
    HumanSoldier_ChangeState(state, isRepeat ? HUMANSOLDIER_STATE_STAND_ACTION : HUMANSOLDIER_STATE_STAND, soldier);
    return 0;
}

// ---- Mounted gun (85) ----

int32_t HumanSoldier_InitStateStationaryGun(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    // The gun is the task the body was activated on; without one the body goes back to stand.
    QTask* gun = Human_GetActivateTask(soldier);
    if (!gun) {
        HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
        return 0;
    }
    const bool isVehicle = IsOnVehicleNode(soldier);
    Real64x3 at{};
    Real32x9 frame{};
    StationaryGun_GetActivatePosAndOrientation(gun, &at, &frame);
    // A frame without defined angles would stop the program: it is taken as
    // the identity, heading 0.
    if (!Real32x9_HasDefinedAngles(&frame)) frame = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    Real32x3 seat;
    // The seat offset is rotated into the gun's frame; the vehicle seat is used on a vehicle node.
    Real32x9_MulReal32x3(&seat, &frame, isVehicle ? &kVehicleGunSeat : &kGunSeat);
    at = Real64x3{at.x + seat.x, at.y + seat.y, at.z + seat.z};
    Human_PopPosition(soldier, &at);
    Human_PopOrientation(soldier, Heading(frame));
    if (isVehicle) {
        // Kneeling behind the gun, the upper body works it.
        h->ePose = 1;
        Play(soldier, HUMANSOLDIER_ANIMSTATE_KNEEL_LOWER_BODY);
        // The gun animation is played on the upper body; idle, set as the handler, waits while the
        // state is the mounted gun, so it leaves this animation alone.
        PlayUpper(soldier, HUMANSOLDIER_STATE_STATIONARY_GUN);
        SetUpper(soldier, HumanSoldier_IdleUpperBodySignalHandler);
    } else {
        SetFullBodyFlag(soldier);
        ClearUpper(soldier);
        Play(soldier, HUMANSOLDIER_STATE_STATIONARY_GUN);
    }
    if (h->ptHumanView) HumanView_ClearOrientation(h->ptHumanView);
    // The orientation stays locked until HumanSoldier_DeactivateStationaryGun unlocks it.
    Human_LockOrientation(soldier);
    // The body is attached to the gun at the seat position and in the gun's frame.
    Human_AttachToTask(soldier, gun, &at, &frame);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateStationaryGun;
    return 0;
}

int32_t HumanSoldier_RunStateStationaryGun(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    // Only a death or a stand-action request takes the body off the gun.
    if (!(state->bStateSignal & kLeaveGun)) return 0;
    HumanSoldier_DeactivateStationaryGun(soldier);
    // Translation is enabled again on the lower controller and on the body, so the next state can
    // move it.
    if (QTask* lower = Human_Get(soldier)->tAnim.ptActiveLowerController) AnimController_SetIgnoreTranslation(lower, 0);
    Human_EnableDeltaTranslation(soldier);
    HumanSoldier_ClearFullBodyFlag(soldier);
    // Stand passes a death on to Die.
    HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
    return 0;
}

void HumanSoldier_DeactivateStationaryGun(QTask* soldier) {
    if (QTask* view = Human_Get(soldier)->ptHumanView) HumanView_UnlockOrientation(view);
    Human_UnlockOrientation(soldier);
    QTask* gun = Human_GetActivateTask(soldier);
    const QTaskType gunType = StationaryGun_GetQTaskType();
    // StationaryGun_Deactivate is called only when the activation task exists and is of the
    // stationary gun type or derives from it.
    if (gun && gunType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(gun->nType, gunType))
        StationaryGun_Deactivate(gun);
    Human_UnlockActivate(soldier);
    // The activation task is always cleared and the body detached, whether or not a gun was
    // deactivated.
    Human_SetActivateTask(soldier, nullptr);
    Human_DetachFromTask(soldier);
}

// ---- Door (86) and switch (100) ----

int32_t HumanSoldier_InitStateDoor(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Play(soldier, HUMANSOLDIER_STATE_DOOR);
    // The door animation moves the body with its translation.
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateDoor;
    return 0;
}

int32_t HumanSoldier_RunStateDoor(State* state, void* owner) {
    // The body stays in the door state until the animation ends.
    if (state->bStateSignal & kDone) HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, owner);
    return 0;
}

// The switch itself is pressed by the activation; this only plays the press.
int32_t HumanSoldier_InitStateStandPressSwitch(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Play(soldier, HUMANSOLDIER_STATE_STAND_PRESS_SWITCH);
    Human_EnableDeltaTranslation(soldier);
    // The press owns the whole body, and the upper animation is cleared for it.
    SetFullBodyFlag(soldier);
    ClearUpper(soldier);
    state->pfState = HumanSoldier_RunStateStandPressSwitch;
    return 0;
}

int32_t HumanSoldier_RunStateStandPressSwitch(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    if (!(state->bStateSignal & kDone)) return 0;
    HumanSoldier_ClearFullBodyFlag(soldier);
    HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
    return 0;
}

// ---- Silent kill (40) ----

int32_t HumanSoldier_InitStateSilentKill(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    HumanSoldier* s = SoldierOf(soldier);
    Human* h = &s->tHuman;
    Play(soldier, HUMANSOLDIER_STATE_SILENT_KILL);
    Human_LockOrientation(soldier);
    HumanAnim_DisableUpperBodyRotation(soldier);
    Human_EnableDeltaTranslation(soldier);
    h->tBoneCollisionPush = Real32x3{};
    // The body counts as dead as soon as the state starts: death progress, full damage, no blood
    // pool and the dead flag are all set at once.
    s->nDeathProgress = HUMANSOLDIER_DEAD_AT_REST;
    // The rest flag starts set; the run state clears it once the animation passes
    // kSilentKillRestTicks.
    h->isBodyAtRest = 1;
    h->Damage.vDamage = h->Damage.vMaxDamage;
    h->isNoBloodPool = 1;
    h->isDead = 1;
    // The weapons are dropped and the body is added to the detection list when the kill begins.
    HumanSoldier_DropWeapons(soldier, 1);
    AIDetection_AddQTaskToDetectionList(soldier);
    SetFullBodyFlag(soldier);
    ClearUpper(soldier);
    state->pfState = HumanSoldier_RunStateSilentKill;
    return 0;
}

int32_t HumanSoldier_RunStateSilentKill(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    if (QTask* lower = h->tAnim.ptActiveLowerController)
        if (AnimController_GetAnimationTime(lower) > kSilentKillRestTicks) h->isBodyAtRest = 0;
    // After the animation ends, the body goes to the dead state rather than to stand.
    if (state->bStateSignal & kDone) HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_DEAD, soldier);
    return 0;
}
