// The agent's eyes: the idle scan, the vision tick over the detector with
// its reaction delay, identification and line-of-fire test, the tracking of
// the target and aim positions, and the target queries.
#include <algorithm>
#include <cmath>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "foundation/qreference.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "weapons/gun.h"
#include "weapons/gunshot.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "environment/terrain.h"
#include "level/gamematerial.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "world/bsp/bsptreedyncubeobj.h"
#include "world/buildings/sectorobject.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

constexpr float kScanStep = 0.0174533f;  // 1 degree a tick
constexpr float kScanAlphaLimit = 10 * kScanStep;
constexpr float kScanGammaLimit = 45 * kScanStep;
// A float sum of steps may stop a hair short of its limit.
constexpr float kScanSlack = 1e-5f;
constexpr int32_t kScanAlphaStep[4] = {0, -1, 0, 1};
constexpr int32_t kScanGammaStep[4] = {1, 0, -1, 0};
constexpr double kDelayDistance = 40960.0;  // 10 m: nearer targets are reacted to at once
constexpr double kCloseDistance = 10240.0;  // 2.5 m: seen whatever the cones and walls
constexpr double kTicksPerSecond = 30.0;
// Lower-body states of a player that hide it from a distant soldier's
// suspicion: crouching, lying flat, crawling.
constexpr int32_t kHiddenPlayerStates[] = {23, 75, 80};
constexpr char kSightResistanceName[] = "HumanAIGetSightResistance";

QTaskEvent g_eSightResistance = QTASK_EVENT_NULL;

bool IsHuman(const QTask* task) {
    return task && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}
bool IsPlayer(const QTask* task) {
    return task && HumanPlayer_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, HumanPlayer_GetQTaskType());
}
bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
AIDetectionListItem* ItemOf(Node* node) { return reinterpret_cast<AIDetectionListItem*>(node); }
QTask* TargetOf(const AIDetectionListItem* item) { return QReference_GetQTask(item->ptTarget); }

// The body the agent drives, or null when it is not a human.
QTask* BodyOf(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    return IsHuman(body) ? body : nullptr;
}
bool IsTargetAlive(QTask* target) { return target && (!IsHuman(target) || !Human_IsDead(target)); }

// Asked of every held item many times a tick: one test of the points together.
bool AnyVisible(const AIDetectionListItem* item) {
    uint8_t any = 0;
    for (uint8_t v : item->aisVisible) any |= v;
    return any != 0;
}
// Index of the first visible sample point, -1 when none.
int32_t FirstVisible(const AIDetectionListItem* item) {
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i)
        if (item->aisVisible[i]) return i;
    return -1;
}

void GetDetectionInfo(QTask* target, AIDetectionInfo* info) {
    AIDetectionInfo_Clear(info);
    if (target) QTask_TriggerQTaskEvent(target, AIDetection_GetGetDetectionInfoQTaskEvent(), info);
}
const Real64x3& SamplePoint(const AIDetectionInfo& info, int32_t i) {
    return i == 0 ? info.vEye : i == 1 ? info.vCentre : info.vFeet;
}

bool IsOnVehicleSquad(QTask* body) {
    QTask* squad = AISquad_GetSquadOfBody(body);
    return squad && AISquad_GetSquadType(squad) == AIType_OnVehicle;
}

// The agent's view with the first cone alone.
AIDetectionView PrimaryView(const HumanAI* a) {
    AIDetectionView view = a->tDetectionView;
    view.nFlags &= uint8_t(~AIDETECTION_VIEW_CONE2);
    return view;
}

// Whether a visible sample point lies inside the first cone alone.
bool IsVisibleInPrimaryCone(const AIDetectionView& primary, const AIDetectionListItem* item,
                            const AIDetectionInfo& info) {
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i)
        if (item->aisVisible[i] && AIDetection_IsPositionInsideView(&primary, &SamplePoint(info, i))) return true;
    return false;
}

float Approach(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}
// Moves a scan target by one step in the direction; true when it reached its limit.
bool StepScanTarget(float* target, int32_t direction, float limit) {
    if (!direction) return false;
    *target += float(direction) * kScanStep;
    if (*target >= limit - kScanSlack) {
        *target = limit;
        return true;
    }
    if (*target <= -limit + kScanSlack) {
        *target = -limit;
        return true;
    }
    return false;
}

// The eye's frame: the override view's, else the body's turned by the scan
// and, while aiming, toward the target position.
void BuildEye(HumanAI* a, QTask* agent, QTask* body, Real64x3* eye, Real32x9* orientation) {
    Human* h = Human_Get(body);
    const HumanView* view = h->ptHumanView ? HumanView_Get(h->ptHumanView) : nullptr;
    if (view && view->isOverride) {
        *eye = view->tOverridePos;
        *orientation = view->tOverrideOrientation;
        return;
    }
    HumanSoldier_GetCheapHeadBonePosition(body, eye);
    const Real32x9* bodyOrientation = Human_GetOrientation(body);
    Real32x9 scan;
    Real32x9_Create(&scan, a->fScanAlpha, 0.0f, a->fScanGamma);
    Real32x9_Multiply(orientation, bodyOrientation, &scan);
    if (!(h->tState.bStateSignal & HUMANAI_BODY_SIGNAL_AIM)) return;
    Real64x3 target;
    HumanAI_GetTargetPosition(&target, agent);
    // Nothing to aim at: turning toward the world's origin would be a guess.
    if (IsZero(target)) return;
    Real64x3 root;
    const Real32x3& offset = h->tBoneDynCubeObj.vRootOffset;
    const Real64x3 local{offset.x, offset.y, offset.z};
    Real32x9_MulReal64x3(&root, bodyOrientation, &local);
    const Real64x3* position = Human_GetPos(body);
    const Real64x3 d{target.x - (position->x - root.x), target.y - (position->y - root.y),
                     target.z - (position->z - root.z)};
    const Real64x3 v{bodyOrientation->m00 * d.x + bodyOrientation->m10 * d.y + bodyOrientation->m20 * d.z,
                     bodyOrientation->m01 * d.x + bodyOrientation->m11 * d.y + bodyOrientation->m21 * d.z,
                     bodyOrientation->m02 * d.x + bodyOrientation->m12 * d.y + bodyOrientation->m22 * d.z};
    Real32x9 turn;
    Real32x9_CreateAlpha(&turn, GameFunctions_CalcAlpha(&v));
    Real32x9_Multiply(orientation, orientation, &turn);
    Real32x9_CreateGamma(&turn, GameFunctions_CalcGamma(&v));
    Real32x9_Multiply(orientation, orientation, &turn);
}

// `squared` is the square of the distance `Distance()` answers: a square no
// greater than the near limit's has a root no greater, and the root is taken
// only beyond it.
template <typename DistanceFn>
int32_t ReactionDelay(const HumanAI* a, const AIDetectionListItem* item, QTask* target, double squared,
                      DistanceFn Distance) {
    if ((a->nFlags & HUMANAI_FLAG_ALERTED) && !item->isReported) return 0;
    static_assert(kDelayDistance * kDelayDistance == 1677721600.0, "the square of the near limit is exact");
    if (squared <= kDelayDistance * kDelayDistance) return 0;
    const double distance = Distance();
    if (!(distance > kDelayDistance)) return 0;
    int32_t delay = int32_t(distance / kDelayDistance * double(a->tSettings.fDetectionTimeDistanceFactor) *
                            kTicksPerSecond);
    if (IsHuman(target)) {
        delay += int32_t((1.0f - Human_Get(target)->vVisibilityFactor) * float(kTicksPerSecond));
        const int32_t difficulty = Config_GetActiveDifficultyLevel();
        if (difficulty == 0) delay = int32_t(double(delay) * 1.3);
        if (difficulty == 1) delay = int32_t(double(delay) * 1.15);
    }
    return std::min(delay, HUMANAI_MAX_REACTION_TICKS);
}

// The penetration power of the bullets the weapon's first fire slot fires;
// false when that slot fires no hit-scan bullets.
bool FirstSlotPenetration(const WeaponType* type, float* power) {
    const WeaponTypeFireSlot& slot = type->atSlot[0];
    QTask* gun = QReference_GetQTask(slot.ptParameters);
    if (Gun_GetQTaskType() == QTASK_TYPE_UNDEFINED || slot.eFireType != int32_t(Gun_GetQTaskType()) || !gun ||
        !QTask_IsQTaskTypeDerived(gun->nType, Gun_GetQTaskType()))
        return false;
    const Gun* g = reinterpret_cast<const Gun*>(gun);
    if (GunShot_GetQTaskType() == QTASK_TYPE_UNDEFINED || g->eProjectileType != int32_t(GunShot_GetQTaskType()))
        return false;
    const QTask* parameters = QReference_GetQTask(g->ptProjectileParameters);
    *power = parameters && QTask_IsQTaskTypeDerived(parameters->nType, GunShotParameters_GetQTaskType())
                 ? reinterpret_cast<const GunShotParameters*>(parameters)->fPenetrationPower
                 : 1.0f;
    return true;
}

WeaponType* CurrentWeaponType(QTask* body) {
    WeaponHandler* handler = body ? Human_Get(body)->ptWeapon : nullptr;
    return handler ? Weapon_GetCurrentWeaponType(handler) : nullptr;
}

// What the body's weapon shoots through.
struct LineOfFire {
    bool isBulletWeapon = false, isHitScan = false;
    float fPower = 0.0f;
};
LineOfFire LineOfFireOf(QTask* body) {
    LineOfFire f;
    const WeaponType* type = CurrentWeaponType(body);
    const int32_t kind = type ? type->eWeaponType : -1;
    f.isBulletWeapon = kind == WEAPONTYPE_GUN || kind == WEAPONTYPE_PISTOL || kind == WEAPONTYPE_SHOTGUN;
    f.isHitScan = f.isBulletWeapon && FirstSlotPenetration(type, &f.fPower);
    return f;
}

// Drops the visible points whose blocker the body's weapon cannot shoot
// through; true when a point is still visible.
bool TestLineOfFire(const LineOfFire& fire, AIDetectionListItem* item) {
    bool isAny = false;
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) {
        if (!item->aisVisible[i]) continue;
        if (fire.isBulletWeapon && item->aptBlocker[i] &&
            (!fire.isHitScan || fire.fPower < HumanAI_GetSightResistance(item->aptBlocker[i])))
            item->aisVisible[i] = 0;
        isAny = isAny || item->aisVisible[i];
    }
    return isAny;
}

bool IsHiddenPlayer(QTask* target) {
    if (!IsPlayer(target)) return false;
    const int32_t state = Human_GetState(target);
    return std::find(std::begin(kHiddenPlayerStates), std::end(kHiddenPlayerStates), state) !=
           std::end(kHiddenPlayerStates);
}

void SendSighting(QTask* agent, int32_t type, const AIDetectionListItem* item, QTask* target,
                  const AIDetectionInfo& info) {
    HumanAIEventInfo e{};
    e.eType = type;
    e.iTeam = info.eTeam;
    e.pvPosition = &item->vLastSeenPosition;
    e.ptRelated = e.ptSource = target;
    // The words say which points were partly hidden: 1 behind a blocker.
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) e.anData[1 + i] = item->aptBlocker[i] ? 1 : 0;
    HumanAI_SendEventSpecificQTask(agent, &e);
}

// What every held enemy of one vision pass is weighed by: the agent's own
// body, its squad and its weapon, none of which a sighting changes. The
// weapon and the first cone are worked out when a sighting first needs them.
class VisionPass {
public:
    VisionPass(HumanAI* a, QTask* body)
        : a_(a), body_(body), pvBody_(Human_GetPos(body)), isOnVehicle_(IsOnVehicleSquad(body)) {}
    const Real64x3* BodyPosition() const { return pvBody_; }
    bool IsOnVehicle() const { return isOnVehicle_; }
    const LineOfFire& Fire() {
        if (!isFire_) fire_ = LineOfFireOf(body_);
        isFire_ = true;
        return fire_;
    }
    const AIDetectionView& Primary() {
        if (!isPrimary_) primary_ = PrimaryView(a_);
        isPrimary_ = true;
        return primary_;
    }

private:
    HumanAI* a_;
    QTask* body_;
    const Real64x3* pvBody_;
    bool isOnVehicle_;
    bool isFire_ = false, isPrimary_ = false;
    LineOfFire fire_;
    AIDetectionView primary_{};
};

void CheckEnemy(QTask* agent, HumanAI* a, VisionPass& pass, AIDetectionListItem* item) {
    QTask* target = TargetOf(item);
    // The target's answer is asked for only when used: most held enemies are
    // neither seen nor awaited and need none.
    AIDetectionInfo answer;
    bool isAnswered = false;
    auto Info = [&]() -> const AIDetectionInfo& {
        if (!isAnswered) GetDetectionInfo(target, &answer);
        isAnswered = true;
        return answer;
    };
    const bool isOnVehicle = pass.IsOnVehicle();
    if (isOnVehicle && !AnyVisible(item) && target) item->vLastSeenPosition = Info().vEye;
    // Whether the enemy is close is told by the square away from the edge;
    // the distance itself is worked out when it is asked for.
    const double squared = Real64x3_SquaredDistance(pass.BodyPosition(), &item->vLastSeenPosition);
    double root = 0.0;
    bool isRoot = false;
    auto Distance = [&]() {
        if (!isRoot) root = std::sqrt(squared);
        isRoot = true;
        return root;
    };
    static_assert(kCloseDistance * kCloseDistance == 104857600.0, "the square of the close distance is exact");
    const bool isClose = !(squared >= kCloseDistance * kCloseDistance) &&
                         (squared < kCloseDistance * kCloseDistance * (1.0 - 1e-12) || Distance() < kCloseDistance);
    // Worked out only for an enemy seen: nothing it reads changes before then.
    int32_t reaction = 0;
    bool isReaction = false;
    auto Delay = [&]() {
        if (!isReaction) reaction = ReactionDelay(a, item, target, squared, Distance);
        isReaction = true;
        return reaction;
    };
    if (isClose) {
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) {
            item->aisInView[i] = item->aisVisible[i] = 1;
            item->aptBlocker[i] = nullptr;
        }
    }
    const int32_t tick = Level_GetTicks();
    if (item->isSeen && target && tick < item->nFirstSeenTick + Delay()) {
        item->isPending = 1;
        const int32_t first = FirstVisible(item);
        if (item->isReported)
            a->vTargetPosition = item->vLastSeenPosition;
        else if (first >= 0)
            a->vTargetPosition = SamplePoint(Info(), first);
        a->vAimPosition = a->vTargetPosition;
    }
    if (!AnyVisible(item) || !IsTargetAlive(target)) return;
    const bool isOk = isClose || IsVisibleInPrimaryCone(pass.Primary(), item, Info());
    const bool isConfirmed =
        ((isOk || item->isReported) && tick >= item->nFirstSeenTick + Delay()) || isOnVehicle;
    int32_t type;
    if (isConfirmed) {
        item->isPending = 0;
        if (TestLineOfFire(pass.Fire(), item)) {
            type = AIEVENT_ENEMYDETECTION;
            a->nIgnoreVisibilityFactorTimer = HUMANAI_IGNORE_VISIBILITY_TICKS;
        } else {
            type = AIEVENT_ENEMYDETECTION_NO_LOF;
        }
    } else {
        type = AIEVENT_SEENSOMETHING;
        if (!item->isReported)
            for (uint8_t& v : item->aisVisible) v = 0;
        if (IsHiddenPlayer(target) && Distance() > kCloseDistance) return;
    }
    if (isOnVehicle && IsPlayer(target)) item->isKeep = 1;
    SendSighting(agent, type, item, target, Info());
}

void CheckFriend(QTask* agent, AIDetectionListItem* item) {
    QTask* target = TargetOf(item);
    if (!target || !AnyVisible(item) || IsTargetAlive(target)) return;
    AIDetectionInfo info;
    GetDetectionInfo(target, &info);
    const Real64x3 position = QObj_Get(target)->vPosition;
    HumanAIEventInfo e{};
    e.eType = AIEVENT_FRIENDLYDETECTION;
    e.iTeam = info.eTeam;
    e.nFlags = AIEVENTFLAG_NOT_SELF;
    e.pvPosition = &position;
    e.ptRelated = e.ptSource = target;
    HumanAI_SendEventSpecificQTask(agent, &e);
}

void TrackTarget(QTask* agent, HumanAI* a, QTask* body) {
    if (QTask* t = HumanAI_GetTargetQTask(agent, 1)) {
        if (IsHuman(t)) {
            AIDetectionListItem* item = AIDetection_GetListItemFromQTask(&a->tDetection, t);
            if (item && item->isReported) {
                a->vTargetPosition = item->vLastSeenPosition;
            } else if (item) {
                AIDetectionInfo info;
                GetDetectionInfo(t, &info);
                if (const int32_t first = FirstVisible(item); first >= 0) a->vTargetPosition = SamplePoint(info, first);
            }
        } else {
            a->vTargetPosition = QObj_Get(t)->vPosition;
        }
        a->vAimPosition = a->vTargetPosition;
        a->nLostTargetCounter = 0;
        return;
    }
    if (WeaponHandler* handler = Human_Get(body)->ptWeapon; handler && Weapon_GetCurrentWeaponType(handler)) {
        FireTypeAmmoInfo ammo{};
        Weapon_GetFireTypeAmmoInfo(handler, 0, &ammo);
        if (HumanAI_IsLessThanPercentageAmmoLeftInWeapon(90, &ammo)) Weapon_Reload(handler);
    }
    if (Human_GetState(body) == HUMANAI_BODY_STATE_THROW || a->avChannel[HUMANAI_CHANNEL_THROW] != 0.0f) return;
    QTask* squad = AISquad_GetSquadOfBody(body);
    Real64x3 last{};
    if (squad && AISquad_GetLastTargetPosition(squad, 0, &last)) {
        a->vTargetPosition = a->vAimPosition = last;
        a->nLostTargetCounter = 0;
        return;
    }
    ++a->nLostTargetCounter;
    if (a->nLostTargetCounter > HUMANAI_TARGET_MEMORY_TICKS && a->avChannel[HUMANAI_CHANNEL_AIM] == 0.0f)
        a->vTargetPosition = a->vAimPosition = Real64x3{};
}

}  // namespace

// ---- Idle scan ----

int32_t HumanAI_IsUseIdleViewConeRotation(QTask* agent) {
    QTask* body = BodyOf(agent);
    if (!body) return 0;
    QTask* squad = AISquad_GetSquadOfBody(body);
    const bool isCalm = HumanAI_IsPatrolling(agent) ||
                        (squad && AISquad_GetSquadState(squad) == AISquadState_Patrol) || HumanAI_IsIdle(agent);
    return isCalm && !HumanAI_HasTargetQTask(agent, 1) &&
                   !(Human_Get(body)->tState.bStateSignal & HUMANAI_BODY_SIGNAL_AIM)
               ? 1
               : 0;
}

void HumanAI_UpdateIdleViewConeRotation(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    bool isPaused = false;
    if (a->nScanPause) {
        --a->nScanPause;
        isPaused = true;
    }
    if (isPaused || !HumanAI_IsUseIdleViewConeRotation(agent)) {
        a->fScanAlpha = Approach(a->fScanAlpha, 0.0f, kScanStep);
        a->fScanGamma = Approach(a->fScanGamma, 0.0f, kScanStep);
        return;
    }
    const int32_t phase = std::clamp(a->nScanPhase, 0, 3);
    a->fScanAlpha = Approach(a->fScanAlpha, a->fScanTargetAlpha, kScanStep);
    const bool isAlphaLimit = StepScanTarget(&a->fScanTargetAlpha, kScanAlphaStep[phase], kScanAlphaLimit);
    a->fScanGamma = Approach(a->fScanGamma, a->fScanTargetGamma, kScanStep);
    const bool isGammaLimit = StepScanTarget(&a->fScanTargetGamma, kScanGammaStep[phase], kScanGammaLimit);
    a->nScanPhase = phase;
    if (!isAlphaLimit && !isGammaLimit) return;
    if (++a->nScanPhase > 3) {
        a->nScanPhase = 0;
        a->nScanPause = HUMANAI_IDLE_SCAN_PAUSE;
    }
}

// ---- Vision tick ----

void HumanAI_RunDetection(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || !a->isDetectionInitialised) return;
    if (!Human_IsDead(body)) {
        AIDetectionView& view = a->tDetectionView;
        BuildEye(a, agent, body, &view.vPosition, &view.mOrientation);
        view.fAlpha = a->tPrimaryCone.fAlpha;
        view.fGamma = a->tPrimaryCone.fGamma;
        view.fLength = a->tPrimaryCone.fLength;
        view.fAlpha2 = a->tSecondaryCone.fAlpha;
        view.fGamma2 = a->tSecondaryCone.fGamma;
        view.fLength2 = a->tSecondaryCone.fLength;
        view.nFlags |= AIDETECTION_VIEW_CONE2;
        if (a->nIgnoreVisibilityFactorTimer >= 1) {
            a->tDetection.bFlags |= AIDETECTION_FLAG_IGNORE_VISIBILITY;
            --a->nIgnoreVisibilityFactorTimer;
        } else {
            a->tDetection.bFlags &= ~AIDETECTION_FLAG_IGNORE_VISIBILITY;
        }
        AIDetection_RunDetection(&a->tDetection, &view, body, Human_GetTeam(body));
        VisionPass pass(a, body);
        for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n))
            CheckEnemy(agent, a, pass, ItemOf(n));
        for (Node* n = List_First(&a->tDetection.tSameTeamList); n; n = Node_Next(n)) CheckFriend(agent, ItemOf(n));
    }
    TrackTarget(agent, a, body);
}

// ---- Target queries ----

QTask* HumanAI_GetTargetQTask(QTask* agent, int32_t isVisibleOnly) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || !a->isDetectionInitialised) return nullptr;
    const Real64x3* from = Human_GetPos(body);
    // Asked many times a tick over every enemy held, of which few are in
    // sight: the visible ones first, looking at no other target's body; the
    // nearest of all only when none is visible and it is asked for.
    const QTaskType human = Human_GetQTaskType();
    auto Nearest = [&](bool isVisibleOnlyPass) {
        QTask* best = nullptr;
        double bestSquared = 0.0, bestDistance = 0.0;
        for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n)) {
            const AIDetectionListItem* item = ItemOf(n);
            if (isVisibleOnlyPass && !AnyVisible(item)) continue;
            QTask* target = TargetOf(item);
            if (!target) continue;
            // A square no smaller has a root no smaller: the root is taken
            // only of one that may be nearer, and whether it is dead asked
            // only of one that is.
            const double squared = Real64x3_SquaredDistance(from, &QObj_Get(target)->vPosition);
            if (best && !(squared < bestSquared)) continue;
            const double d = std::sqrt(squared);
            if (best && !(d < bestDistance)) continue;
            if (human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(target->nType, human) && Human_IsDead(target))
                continue;
            best = target;
            bestSquared = squared;
            bestDistance = d;
        }
        return best;
    };
    QTask* visible = Nearest(true);
    return visible || isVisibleOnly ? visible : Nearest(false);
}

int32_t HumanAI_HasTargetQTask(QTask* agent, int32_t isVisibleOnly) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || !a->isDetectionInitialised) return 0;
    // A target is named when one held enemy passes the nearest's tests: a
    // visible one, or with none visible any one.
    const QTaskType human = Human_GetQTaskType();
    for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n)) {
        const AIDetectionListItem* item = ItemOf(n);
        if (isVisibleOnly && !AnyVisible(item)) continue;
        QTask* target = TargetOf(item);
        if (!target ||
            (human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(target->nType, human) && Human_IsDead(target)))
            continue;
        return 1;
    }
    return 0;
}

void HumanAI_GetTargetPosition(Real64x3* out, QTask* agent) {
    const HumanAI* a = HumanAI_Get(agent);
    *out = HumanAI_HasTargetQTask(agent, 0) ? a->vTargetPosition : a->vAimPosition;
}

int32_t HumanAI_IsIdentifyingTarget(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->isDetectionInitialised) return 0;
    for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n))
        if (ItemOf(n)->isPending) return 1;
    return 0;
}

int32_t HumanAI_IsTargetVisibleInPrimaryView(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->isDetectionInitialised) return 0;
    for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n)) {
        const AIDetectionListItem* item = ItemOf(n);
        if (!AnyVisible(item)) continue;
        AIDetectionInfo info;
        GetDetectionInfo(TargetOf(item), &info);
        if (TargetOf(item) && IsVisibleInPrimaryCone(PrimaryView(a), item, info)) return 1;
    }
    return 0;
}

int32_t HumanAI_QTaskIsVisibleTarget(QTask* agent, QTask* task) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->isDetectionInitialised || !task) return 0;
    for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n))
        if (TargetOf(ItemOf(n)) == task && AnyVisible(ItemOf(n))) return 1;
    return 0;
}

int32_t HumanAI_GetNumberOfVisibleTargets(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->isDetectionInitialised) return 0;
    int32_t count = 0;
    for (Node* n = List_First(&a->tDetection.tOtherTeamList); n; n = Node_Next(n))
        if (AnyVisible(ItemOf(n)) && IsTargetAlive(TargetOf(ItemOf(n)))) ++count;
    return count;
}

void HumanAI_ClearTargetList(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    if (a->isDetectionInitialised) AIDetection_ClearDetection(&a->tDetection);
}

int32_t HumanAI_GetDelayFromDetectionTimeDistanceFactor(QTask* agent, const Real64x3* position) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = BodyOf(agent);
    if (!body || !position) return 0;
    const double distance = Real64x3_Distance(Human_GetPos(body), position);
    return int32_t(distance / kDelayDistance * double(a->tSettings.fDetectionTimeDistanceFactor) * kTicksPerSecond);
}

void HumanAI_LevelSight(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    HumanAIView view;
    HumanAI_GetView(agent, &view);
    const float delta = std::clamp(HumanAI_GetLevelSightDelta(&view), -a->fAlphaTurnLimit, a->fAlphaTurnLimit);
    a->avChannel[HUMANAI_CHANNEL_LOOK] = float(double(delta) / REAL64_PI_NEAREST);
}

int32_t HumanAI_IsLessThanPercentageAmmoLeftInWeapon(int32_t percent, const FireTypeAmmoInfo* info) {
    if (!info) return 0;
    return int64_t(info->nClip) < int64_t(percent) * info->nRoundsPerClip / 100 ? 1 : 0;
}

// ---- Sight blockers ----

QTaskEvent HumanAI_GetSightResistanceQTaskEvent() {
    if (g_eSightResistance == QTASK_EVENT_NULL || QTask_GetQTaskEventName(g_eSightResistance) != kSightResistanceName)
        g_eSightResistance = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kSightResistanceName);
    return g_eSightResistance;
}

void HumanAI_DeleteSightResistanceQTaskEvent() {
    if (g_eSightResistance != QTASK_EVENT_NULL && QTask_GetQTaskEventName(g_eSightResistance) == kSightResistanceName)
        QTask_DeleteQTaskEvent(g_eSightResistance);
    g_eSightResistance = QTASK_EVENT_NULL;
}

namespace {

// The ground, walls and buildings stop every bullet.
void* SolidSightResistanceHandler(QTask*, void* context) {
    if (context) *static_cast<float*>(context) = HUMANAI_SOLID_SIGHT_RESISTANCE;
    return nullptr;
}

// A model resists as its toughest surface: the largest penetration power of
// the materials of the mesh that sight meets. A surface without a material
// counts as solid, as it does for sight.
void* ModelSightResistanceHandler(QTask* model, void* context) {
    auto* resistance = static_cast<float*>(context);
    if (!resistance) return nullptr;
    const ModelObj* o = ModelObj_Get(model);
    const LODVirModel* slot = o->ptLODVirModel;
    const VirModel* level = slot && slot->nLevels >= 1 ? slot->aptLevel[0] : nullptr;
    if (!level || !level->ptModel) return nullptr;
    const MeshHeader& header = level->ptModel->tHeader;
    if (header.nFormat != 0 || !header.ptCollision) return nullptr;
    const CollisionMesh& mesh = header.ptCollision[0];
    float toughest = 0.0f;
    for (int32_t i = 0; i < mesh.nMaterials; ++i) {
        const uint16_t surface = mesh.ptMaterials[i].nSurface;
        const GameMaterial* m = o->ptWorld ? World_GetMaterialFromID(o->ptWorld, surface == 0xFFFF ? 1 : surface) : nullptr;
        toughest = std::max(toughest, m ? m->fPenetrationPower : HUMANAI_SOLID_SIGHT_RESISTANCE);
    }
    *resistance = std::max(*resistance, toughest);
    return nullptr;
}

void LinkResistance(QTaskType type, QTaskEventFn handler) {
    if (type != QTASK_TYPE_UNDEFINED) QTask_LinkQTaskEventHandlerFn(type, HumanAI_GetSightResistanceQTaskEvent(), handler);
}

}  // namespace

void HumanAI_LinkSightResistanceHandlers() {
    LinkResistance(Terrain_GetQTaskType(), SolidSightResistanceHandler);
    LinkResistance(BspTreeDynCubeObj_GetQTaskType(), SolidSightResistanceHandler);
    LinkResistance(Sector_GetQTaskType(), SolidSightResistanceHandler);
    LinkResistance(SectorObject_GetQTaskType(), SolidSightResistanceHandler);
    LinkResistance(RigidDynCubeObj_GetQTaskType(), ModelSightResistanceHandler);
}

float HumanAI_GetSightResistance(QTask* blocker) {
    float resistance = 0.0f;
    if (blocker) QTask_TriggerQTaskEvent(blocker, HumanAI_GetSightResistanceQTaskEvent(), &resistance);
    return resistance;
}
