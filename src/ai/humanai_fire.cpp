// Fire control: aiming one shot with the agent's accuracy curve, timed fire
// at a node or an object, the bursts of the squad's fire order, reloading,
// manning a mounted gun and the squad's grenade throw.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humanaiconfig.h"
#include "ai/humansoldier.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "weapons/gunshot.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

namespace {

// Drives an agent's shooting, in ticks of 30 per second and 4096 units per metre. The fire-at
// script functions pack a target, a duration and an interval into an action's data block, and each
// tick the run callback reloads, finds the target's position, prepares a shot and fires with
// HumanAIContent_InitFire and HumanAIContent_RunFire. A squad fire order installs a sub-step on
// the top action that alternates pauses and bursts and switches to the reload sub-step when the
// clip is empty. The mounted-gun action sends the shots through the gun's weapon and leaves after
// a spell with no target. The grenade action re-checks range and team-mates every tick until the
// body is facing the aim and throwing.
constexpr double kMetre = 4096.0;
constexpr float kFireTurn = 1.2217305f;  // 70 degrees per tick
constexpr float kThrowTurn = 0.17453293f;  // 10 degrees per tick
// 240 ticks is eight seconds, the tracking time at which accuracy stops rising.
constexpr int32_t kMaxTrackingTicks = 240;
constexpr double kCloseBurstRange = 40960.0;  // 10 m: automatic bursts double
constexpr double kRocketRange = 450560.0;  // 110 m
constexpr int32_t kMinBurst = 5;
constexpr int32_t kMaxBurst = 10;
constexpr int32_t kGunIdleTicks = 150;  // without a visible target the gun is left
constexpr double kGrenadeMinRange = 28672.0;  // 7 m
constexpr double kGrenadeMaxRange = 163840.0;  // 40 m
constexpr double kGrenadeMateBox = 28672.0;  // half the edge of the cube kept clear of team-mates
constexpr uint32_t kAIShotFlags = 0x3;

// AI requests and state indices (the channel and state lists).
constexpr int32_t kRequestStandAction = 3;
constexpr int32_t kRequestAim = 5;
constexpr int32_t kRequestThrow = 7;
constexpr int32_t kStateStandAction = 4;
constexpr int32_t kStateStationaryGun = 5;
constexpr int32_t kChannelReload = 8;
constexpr int32_t kBodyStateStand = 0;
constexpr int32_t kBodyStateKneel = 27;

// The fire-at actions' data block.
struct FireAtData {
    int32_t nTarget;  // node id or level task id
    int32_t nDuration;  // ticks left
    int32_t nInterval;  // ticks between shots
    // Nonzero: an empty clip is reloaded by holding the reload channel each tick instead of
    // calling Weapon_Reload.
    uint8_t isReloadByAnimation;
    // Set once InitFire has run for the coming shot; cleared after each shot and after a reload.
    uint8_t isShotPrepared;
    int32_t nCountdown;  // -1: fire now
};
// The data block is copied into the action context's bytes, so it must fit there.
static_assert(sizeof(FireAtData) <= HUMANAI_ACTION_CONTEXT_SIZE);

// The mounted-gun action's data block.
struct GunData {
    int32_t nIdleTicks;  // without a visible target
};

double Distance(const Real64x3& a, const Real64x3& b) { return Real64x3_Distance(&a, &b); }
bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

bool IsHumanBody(const QTask* task) {
    return task && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}
// Null when the agent has no body or the body is not a human.
QTask* BodyOf(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    return IsHumanBody(body) ? body : nullptr;
}
WeaponHandler* BodyWeapon(QTask* agent) {
    QTask* body = BodyOf(agent);
    return body ? Human_Get(body)->ptWeapon : nullptr;
}

// The mounted gun the body uses (its activate task), null when none.
QTask* GunOf(QTask* body) {
    QTask* task = body ? Human_GetActivateTask(body) : nullptr;
    const QTaskType gun = StationaryGun_GetQTaskType();
    return task && gun != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, gun) ? task : nullptr;
}

void Pop(QTask* agent, HumanAIActionStackItem* item) { HumanAI_PopActionStackItem(agent, item); }

// The weapon a shot goes through: the mounted gun's while the body mans one
// (whose sight then becomes the agent's view), else the body's.
WeaponHandler* ShotWeapon(QTask* agent) {
    QTask* body = BodyOf(agent);
    if (!body) return nullptr;
    if (HumanAIContent_IsState(agent, kStateStationaryGun)) {
        QTask* gun = GunOf(body);
        if (!gun) return nullptr;
        HumanAI* a = HumanAI_Get(agent);
        // The gun's position and orientation overwrite both eye slots, so later view and aim code
        // works from the gun.
        StationaryGun_GetGunPosAndOrientation(gun, &a->vEyePosition1, &a->mEyeOrientation1);
        a->vEyePosition2 = a->vEyePosition1;
        a->mEyeOrientation2 = a->mEyeOrientation1;
        return StationaryGun_GetWeaponHandler(gun);
    }
    return Human_Get(body)->ptWeapon;
}

// With no weapon or no current type the info stays zeroed, so nClip reads 0 and the caller sees an
// empty clip.
FireTypeAmmoInfo AmmoOf(WeaponHandler* weapon) {
    FireTypeAmmoInfo info{};
    if (weapon && Weapon_GetCurrentWeaponType(weapon)) Weapon_GetFireTypeAmmoInfo(weapon, 0, &info);
    return info;
}

// The accuracy at distance d, raised by up to double for a target tracked
// for eight seconds or more.
float HitProbability(QTask* agent, double d) {
    HumanAI* a = HumanAI_Get(agent);
    const HumanAISettings& s = a->tSettings;
    float p = HumanAIConfig_CalculateAccuracy(s.fMinRangeAccuracy, s.fMedRangeAccuracy, s.fAccuracyMedRange,
                                              s.fAccuracyMaxRange, s.fAccuracyFactor1, s.fAccuracyFactor2, float(d));
    QTask* target = HumanAI_GetTargetQTask(agent, 1);
    AIDetectionListItem* item =
        target && a->isDetectionInitialised ? AIDetection_FindMatchingListItem(&a->tDetection, target) : nullptr;
    if (item) {
        // A sighting stamped later than now (a restarted level clock) counts as new.
        const int32_t ticks = std::clamp(Level_GetTicks() - item->nFirstSeenTick, 0, kMaxTrackingTicks);
        p *= 1.0f + float(ticks) / float(kMaxTrackingTicks);
    }
    // A non-finite value from the accuracy curve counts as never hitting.
    return std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
}

double RandomReal() {
    Random* random = GameState_GetRandomState();
    // With no random state the draw is 0, giving the shortest pauses.
    return random ? Random_GetRandomNumberReal64(random) : 0.0;
}

int32_t SquadMembers(QTask* agent) {
    QTask* squad = AISquad_GetSquadOfBody(BodyOf(agent));
    // An agent without a squad counts as a squad of one.
    return squad ? AISquad_GetMemberCount(squad) : 1;
}

// ---- Fire-at actions ----

void FireAtRun(QTask* agent, HumanAIActionStackItem* item, bool isNode) {
    // One tick of a fire-at action. The action is popped when its time runs out, the weapon is
    // gone or the target can't be found. Otherwise the clip is refilled first, then the target
    // position is taken, and one shot is prepared and fired when the countdown allows.
    HumanAI* a = HumanAI_Get(agent);
    FireAtData* d = HumanAI_GetActionData<FireAtData>(item);
    // The value before the decrement is tested. Example: 1 s gives nDuration 30, so the action
    // works for 31 ticks (30 down to 0) and pops on the 32nd. A negative duration (-1) pops on the
    // first tick.
    const int32_t remaining = d->nDuration--;
    WeaponHandler* weapon = BodyWeapon(agent);
    if (remaining < 0 || !weapon || !Weapon_GetCurrentWeaponType(weapon)) return Pop(agent, item);
    if (AmmoOf(weapon).nClip <= 0) {
        // The action is held on an empty clip while the reload channel is raised; the duration
        // still runs down meanwhile.
        if (d->isReloadByAnimation) {
            a->avChannel[kChannelReload] = 1.0f;
            return;
        }
        Weapon_Reload(weapon);
        d->isShotPrepared = 0;
    }
    // A node target is looked up in the agent's graph each tick; a task target must still exist
    // and derive from QObj.
    if (isNode) {
        GraphNodeData* node = a->ptGraph ? Graph_GetNode(&a->ptGraph->tGraph, d->nTarget) : nullptr;
        if (!node) return Pop(agent, item);
        Graph_GetNodePos(&a->vTargetPosition, node);
    } else {
        QTask* task = d->nTarget >= 0 ? Level_GetQTaskFromLevelQTaskID(d->nTarget) : nullptr;
        if (!task || !QTask_IsQTaskTypeDerived(task->nType, QObj_GetQTaskType())) return Pop(agent, item);
        a->vTargetPosition = QObj_Get(task)->vPosition;
    }
    if (!d->isShotPrepared) {
        HumanAIContent_InitFire(agent);
        d->isShotPrepared = 1;
    }
    // The countdown goes from the interval down to -1 before the next shot. Example: interval 6
    // means 7 waiting ticks and a shot attempt on the 8th. RunFire returning 0 (still turning)
    // keeps the countdown at -1, so the shot is retried next tick.
    if (d->nCountdown < 0) {
        if (HumanAIContent_RunFire(agent)) {
            d->isShotPrepared = 0;
            d->nCountdown = d->nInterval;
        }
    } else {
        --d->nCountdown;
    }
}

// Resets the shot state so the first run prepares and fires at once. With no data block the run
// callbacks pop the action.
void FireAtInit(HumanAIActionStackItem* item, HumanAIActionFn run) {
    item->pfRun = run;
    if (!item->ptData) return;
    FireAtData* d = HumanAI_GetActionData<FireAtData>(item);
    d->isShotPrepared = 0;
    d->nCountdown = -1;
}

// ---- Mounted gun ----

void GunRun(QTask* agent, HumanAIActionStackItem* item) {
    // The gun's level id is recorded as the gunner id only while it is -1, and GunExit sets it
    // back to -1.
    HumanAI* a = HumanAI_Get(agent);
    QTask* gun = GunOf(BodyOf(agent));
    if (gun && a->nGunnerID == -1) a->nGunnerID = Level_GetLevelQTaskIDFromQTask(gun);
    GunData* d = HumanAI_GetActionData<GunData>(item);
    // The action ends with no gun, any limit flag set, or more than 150 idle ticks (5 s). The test
    // reads the previous tick's count, so the pop comes on the tick after the count reaches 151.
    if (!gun || StationaryGun_Get(gun)->nLimitFlags != 0 || d->nIdleTicks > kGunIdleTicks) return Pop(agent, item);
    d->nIdleTicks = HumanAI_HasTargetQTask(agent, 1) ? 0 : d->nIdleTicks + 1;
    // A sub-step, such as the fire order's burst, runs alone until it returns nonzero; then it is
    // cleared.
    if (item->pfSubStep) {
        if (item->pfSubStep(agent, item)) item->pfSubStep = nullptr;
        return;
    }
    // Not yet at the gun but still standing: the stand action is requested with -1.
    if (!HumanAIContent_IsState(agent, kStateStationaryGun) && HumanAIContent_IsState(agent, kStateStandAction))
        HumanAIContent_SetChannel(agent, kRequestStandAction, -1.0f);
}

// Leaves the gun: requests the stand action with +1 if still at the gun, lets go of its trigger
// and clears the gunner id.
void GunExit(QTask* agent, HumanAIActionStackItem*) {
    HumanAI* a = HumanAI_Get(agent);
    if (QTask* gun = GunOf(BodyOf(agent))) {
        if (HumanAIContent_IsState(agent, kStateStationaryGun))
            HumanAIContent_SetChannel(agent, kRequestStandAction, 1.0f);
        if (WeaponHandler* weapon = StationaryGun_GetWeaponHandler(gun)) Weapon_ReleaseFire(weapon, 0);
    }
    a->nGunnerID = -1;
}

// ---- Grenade throw ----

// A living team-mate in play stands near enough the target to be hurt.
bool IsMateNear(QTask* body, const Real64x3& target) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans) return false;
    const int32_t team = Human_GetTeam(body);
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* other = QTaskList_Get(humans, i);
        if (other == body || !HumanSoldier_IsSoldier(other) || !Human_IsActive(other) || Human_IsDead(other) ||
            Human_GetTeam(other) != team)
            continue;
        const Real64x3& at = *Human_GetPos(other);
        // The test is an axis-aligned cube, not a sphere. Example: a mate offset by (6 m, 6 m, 0)
        // is 8.5 m away yet counts as near.
        if (std::fabs(at.x - target.x) <= kGrenadeMateBox && std::fabs(at.y - target.y) <= kGrenadeMateBox &&
            std::fabs(at.z - target.z) <= kGrenadeMateBox)
            return true;
    }
    return false;
}



// Seconds from a script as ticks; out-of-range or non-numbers saturate
// instead of overflowing.
int32_t Ticks(double seconds, double lowest) {
    // Example: 0.5 s gives 15 ticks; -3 s with lowest 0 gives 0; 1e10 s is clamped to 2e9. NaN and
    // both infinities give lowest.
    const double ticks = seconds * 30.0;
    return std::isfinite(ticks) ? int32_t(std::clamp(ticks, lowest, 2.0e9)) : int32_t(lowest);
}

// The fire-at script functions: target, duration (s), interval (s),
// reload-by-animation flag, action flags.
ScriptValue QueueFireAt(ScriptArgs* args, HumanAIActionFn init) {
    // The current agent is set only while an agent's script runs, so calling this outside a run
    // queues nothing.
    QTask* agent = HumanAI_ptCurrentHumanAI;
    // A wrong argument count or no current agent returns 1. Every other path returns 5, including
    // when no action context is free.
    if (Script_GetNumArguments(args) != 5 || !agent) return ScriptValue_Int(1);
    const int32_t target = Script_EvalArgInt(args, 0);
    const double duration = Script_EvalArgFloat(args, 1);
    const double interval = Script_EvalArgFloat(args, 2);
    const int32_t reload = Script_EvalArgInt(args, 3);
    const int32_t flags = Script_EvalArgInt(args, 4);
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent);
    if (!data) return ScriptValue_Int(5);
    FireAtData d{};
    d.nTarget = target;
    d.nDuration = Ticks(duration, -1.0);
    d.nInterval = Ticks(interval, 0.0);
    // Only the low byte of the reload argument is kept as the flag.
    d.isReloadByAnimation = uint8_t(reload & 0xFF);
    d.nCountdown = -1;
    std::memcpy(data->abData, &d, sizeof d);
    // The action joins the run's local list, which HumanAI_RunScriptEvent pushes once the script
    // ends.
    HumanAI_AddActionToLocalList(init, data, flags);
    return ScriptValue_Int(5);
}

}  // namespace

// ---- Aiming ----

void HumanAIContent_InitFire(QTask* agent) {
    // Prepares a shot by copying the target position into the fire position.
    WeaponHandler* weapon = ShotWeapon(agent);
    const WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    if (!type) return;
    // A grenade's hit chance on the body is set to certain.
    if (type->eWeaponType == WEAPONTYPE_GRENADE) Human_Get(BodyOf(agent))->vWeaponHitProbability = 1.0f;
    HumanAI* a = HumanAI_Get(agent);
    a->vFirePosition = a->vTargetPosition;
}

// Returns 0 while the agent is still turning toward the fire position, and 1 once the trigger is
// pulled or there is nothing to aim. Weapon types past the shotgun are reported as done without
// aiming.
int32_t HumanAIContent_RunFire(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    WeaponHandler* weapon = ShotWeapon(agent);
    const WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    if (!type) return 1;
    a->vFirePosition = a->vTargetPosition;
    if (type->eWeaponType > WEAPONTYPE_SHOTGUN) return 1;
    HumanAIContent_SetChannel(agent, kRequestAim, 1.0f);
    const Real64x3 at = a->vFirePosition;
    // The turn is limited to 70 degrees per tick, so a target behind the agent takes about three
    // ticks to face.
    if (!HumanAI_FacePositionSelectSpeed(agent, &at, kFireTurn, 1)) return 0;
    QTask* body = BodyOf(agent);
    const double d = Distance(*Human_GetPos(body), at);
    WeaponHandler* own = Human_Get(body)->ptWeapon;
    if (QTask* shot = own ? Weapon_GetGunShotQTask(own) : nullptr) {
        GunShot* g = reinterpret_cast<GunShot*>(shot);
        // The shot's range limit is the distance in metres plus 5. Example: 40960 units is 10 m,
        // giving 15.
        GunShot_SetRangeLimit(g, float(d / kMetre + 5.0));
        GunShot_SetFlags(g, g->bFlags | kAIShotFlags);
    }
    // The hit chance comes from the agent's accuracy curve at this distance, raised for a
    // long-tracked target.
    if (own) Weapon_SetWeaponHitProbability(own, HitProbability(agent, d));
    a->avChannel[HUMANSOLDIER_CHANNEL_FIRE] = 1.0f;
    return 1;
}

// ---- Fire-at actions ----

void HumanAIContent_FireAtNodeInitCB(QTask*, HumanAIActionStackItem* item) {
    FireAtInit(item, HumanAIContent_FireAtNodeRunCB);
}
void HumanAIContent_FireAtTaskInitCB(QTask*, HumanAIActionStackItem* item) {
    FireAtInit(item, HumanAIContent_FireAtTaskRunCB);
}
void HumanAIContent_FireAtNodeRunCB(QTask* agent, HumanAIActionStackItem* item) {
    if (!item->ptData) return Pop(agent, item);
    FireAtRun(agent, item, true);
}
void HumanAIContent_FireAtTaskRunCB(QTask* agent, HumanAIActionStackItem* item) {
    if (!item->ptData) return Pop(agent, item);
    FireAtRun(agent, item, false);
}

// ---- The squad's fire order ----

void HumanAIContent_FireOnTarget(QTask* agent, AISquadTarget*, int32_t) {
    // Sets the fire-order flag, and installs the burst sub-step on the top action only when some
    // detected item is fully visible and no sub-step is already set.
    if (!agent) return;
    HumanAI* a = HumanAI_Get(agent);
    a->isFireOrder = 1;
    HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    if (!top || !a->isDetectionInitialised) return;
    for (AIDetectionListItem* item = AIDetection_GetFirstListItem(&a->tDetection); item;
         item = AIDetection_GetNextListItem(&a->tDetection, item)) {
        if (!AIDetection_IsFullVisible(item)) continue;
        if (!top->pfSubStep) top->pfSubStep = HumanAIContent_FireAtTargetPositionCB;
        return;
    }
}

// Returns 0 to keep the sub-step and 1 to end it. A burst is planned only when the previous one
// has ended. The pause runs before the burst's rounds, and firing a planned burst needs a fresh
// fire order.
int32_t HumanAIContent_FireAtTargetPositionCB(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    WeaponHandler* weapon = BodyWeapon(agent);
    const FireTypeAmmoInfo ammo = AmmoOf(weapon);
    // A sniper fires only while standing or kneeling; otherwise the sub-step waits.
    if (HumanAI_IsSniper(agent)) {
        const int32_t state = Human_GetState(BodyOf(agent));
        if (state != kBodyStateStand && state != kBodyStateKneel) return 0;
    }
    // An empty clip cancels the burst and hands over to the reload sub-step.
    if (ammo.nClip <= 0) {
        a->nBurstPause = 0;
        a->nRoundsLeft = 0;
        item->pfSubStep = HumanAIContent_ReloadWeaponCB;
        return 0;
    }
    HumanAIContent_SetChannel(agent, kRequestAim, 1.0f);
    const WeaponType* type = Weapon_GetCurrentWeaponType(weapon);
    if (!HumanAI_HasTargetQTask(agent, 1) || !type) return 1;
    const double d = Distance(*Human_GetPos(BodyOf(agent)), a->vTargetPosition);
    // An RPG soldier ends the sub-step for targets past 110 m.
    if (HumanAI_IsRPGSoldier(agent) && d > kRocketRange) return 1;
    // During the pause a held trigger is let go, so an automatic weapon stops.
    if (a->nBurstPause > 0) {
        const int32_t status = Weapon_GetStatus(weapon);
        if (status == WEAPON_STATUS_FIRED || status == WEAPON_STATUS_SUCCESSION) Weapon_ReleaseFire(weapon, 0);
        --a->nBurstPause;
        return 0;
    }
    if (a->nRoundsLeft > 0) {
        // Each completed shot uses one round. A turn still under way uses none, and without a fire
        // order nothing is fired.
        if (a->isFireOrder) {
            HumanAIContent_InitFire(agent);
            if (HumanAIContent_RunFire(agent)) --a->nRoundsLeft;
        }
        return 0;
    }
    a->isFireOrder = 0;
    // Example: a 30-round clip at 0.25 gives 7. The clamp keeps 5 to 10, and an automatic weapon
    // at under 10 m doubles that, up to 20.
    int32_t rounds = int32_t(double(ammo.nRoundsPerClip) * double(a->tSettings.fPercentFiredPerBurst));
    rounds = std::clamp(rounds, kMinBurst, kMaxBurst);
    const double r = RandomReal();
    if (type->anFiremodeRoundsInSuccession[0] > 1) {
        // Example: 4 members and a draw of 0.5 give (0.2 + 0.4) * 30 = 18 ticks for an automatic.
        // A single-shot weapon with the same draw gets (0.025 + 0.1) * 30 = 3.75, truncated to 3.
        a->nBurstPause = int32_t((double(SquadMembers(agent)) * r * 0.1 + 0.4) * 30.0);
        if (d < kCloseBurstRange) rounds *= 2;
    } else {
        a->nBurstPause = int32_t((r * 0.05 + 0.1) * 30.0);
    }
    a->nRoundsLeft = rounds;
    return 0;
}

int32_t HumanAIContent_IsBurstUnderWay(QTask* agent) {
    const HumanAI* a = HumanAI_Get(agent);
    // True only while the rounds are being fired, not during the pause before them.
    return a->nBurstPause == 0 && a->nRoundsLeft > 0 ? 1 : 0;
}

int32_t HumanAIContent_ReloadWeaponCB(QTask* agent, HumanAIActionStackItem*) {
    WeaponHandler* weapon = BodyWeapon(agent);
    // Without a current weapon there is no clip to fill.
    if (!weapon || !Weapon_GetCurrentWeaponType(weapon) || AmmoOf(weapon).nClip > 0) return 1;
    HumanAI* a = HumanAI_Get(agent);
    // Stops firing and holds the reload channel while facing the target, until the clip has rounds
    // again.
    a->avChannel[HUMANSOLDIER_CHANNEL_FIRE] = 0.0f;
    a->avChannel[kChannelReload] = 1.0f;
    HumanAI_FaceTarget(agent);
    return 0;
}

// ---- Mounted gun ----

void HumanAIContent_CombatStationaryGunInitCB(QTask*, HumanAIActionStackItem* item) {
    // Without a data block the action pops on its first run. A resume runs this init again, which
    // resets the idle count.
    item->pfRun = item->ptData ? GunRun : Pop;
    item->pfResume = HumanAIContent_CombatStationaryGunInitCB;
    item->pfExit = GunExit;
    if (item->ptData) HumanAI_GetActionData<GunData>(item)->nIdleTicks = 0;
}

// ---- Grenade throw ----

void HumanAIContent_CombatStandFireGrenadeInitCB(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    // This init also acts as the run callback until the throw starts, so range, aim and team-mates
    // are checked again every tick.
    item->pfRun = HumanAIContent_CombatStandFireGrenadeInitCB;
    if (!a->hasGrenade || !body) return Pop(agent, item);
    const Real64x3 aim = a->vAimPosition;
    const double d = Distance(*Human_GetPos(body), aim);
    // The throw is abandoned outside 7 to 40 m, with a zero aim, or with a team-mate near the aim
    // point.
    if (d < kGrenadeMinRange || d > kGrenadeMaxRange || IsZero(aim) || IsMateNear(body, aim))
        return Pop(agent, item);
    HumanAIContent_SetChannel(agent, kRequestThrow, 1.0f);
    // The turn is limited to 10 degrees per tick.
    const bool isFacing = HumanAI_FacePositionSelectSpeed(agent, &aim, kThrowTurn, 1) != 0;
    // The run callback takes over only once the body faces the aim and is in the throw state.
    if (isFacing && Human_GetState(body) == HUMANAI_BODY_STATE_THROW)
        item->pfRun = HumanAIContent_CombatStandFireGrenadeRunCB;
}

void HumanAIContent_CombatStandFireGrenadeRunCB(QTask* agent, HumanAIActionStackItem* item) {
    QTask* body = BodyOf(agent);
    // The action ends when the body is back in the standing state or is no longer a human.
    if (!body || Human_GetState(body) == kBodyStateStand) Pop(agent, item);
}

// ---- Script functions ----

ScriptValue AIAction_FireAtNode(ScriptContext, ScriptArgs* args) {
    return QueueFireAt(args, HumanAIContent_FireAtNodeInitCB);
}
ScriptValue AIAction_FireAtTask(ScriptContext, ScriptArgs* args) {
    return QueueFireAt(args, HumanAIContent_FireAtTaskInitCB);
}
