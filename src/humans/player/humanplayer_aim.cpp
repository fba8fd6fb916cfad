/*
 * Drives the player body's aiming and upkeep. Bone callbacks bend the lower back, upper back and
 * shoulders by shares of the view's spine angle; only the lower-back callback moves that angle, so
 * the other two bend by whatever value it last left. Upper-body stances come from a table indexed
 * by kind and start weapon animations on a layer chosen by pose. Other functions sample view-turn
 * speeds, weigh visibility, bound a prone look with vertical traces, keep collision offsets,
 * fatigue and breathing or running sounds, and answer weapon precision and aim requests. The
 * sampled turn speeds are later packed into the client update record.
 */
#include "humans/player/humanplayer_aim.h"

#include <algorithm>
#include <cmath>

#include "environment/forest.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/animcontroller.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "humans/clientupdaterecord.h"
#include "presentation/soundsys.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldconvert.h"
#include "world/worldquery.h"

namespace {

// Each lower-back call closes a fifth of the gap to the target: from 0 toward 0.5 the angle goes
// 0.1, then 0.18.
constexpr float kSpineFollow = 0.2f;
// Running raises fatigue by at most 1/600 per call, so 0 reaches 1 in about 600 calls; resting
// lowers it by at most 1/150, so 1 falls to 0 in 150 calls.
constexpr float kFatigueGain = 0.0016666667f;
constexpr float kFatigueLoss = 0.006666667f;
// Breathing volume maps fatigue 0.7..1 onto 0..1, so fatigue 0.85 gives volume 0.5.
constexpr float kBreathingStart = 0.7f;
// Both look traces start 2048 units ahead of the eye; one has reach -4096 and the other +4096.
constexpr double kProbeAhead = 2048.0;
constexpr double kProbeReach = 4096.0;
constexpr uint32_t kViewGroups = 0x98000000u;

// States 3 to 10 inclusive count as running for fatigue, the running sound and visibility.
bool IsRunState(int32_t s) { return s >= 3 && s <= 10; }

// R becomes Q(a) x R, a rotation about X by the share of the spine angle.
void Bend(QTask* player, BoneRecord* bone, float negativeShare, float positiveShare) {
    const QTask* view = Human_Get(player)->ptHumanView;
    const float s = view ? HumanView_Get(view)->vSpineAngle : 0.0f;
    Quat32 turn;
    // A negative angle takes the negative share: s = -0.4 with share 0.5 gives a turn of -0.2.
    // With no view the angle is 0.
    Quat32_CreateAlpha(&turn, s * (s < 0.0f ? negativeShare : positiveShare));
    Quat32 out;
    Quat32_Multiply(&out, &turn, &bone->qRotation);
    bone->qRotation = out;
}

// The weapon's animation of kind n for the body's skeleton, with its time-step scale.
Anim* WeaponAnimation(QTask* player, int32_t kind, float* speed) {
    HumanPlayer* p = HumanPlayer_Get(player);
    WeaponHandler* weapon = p->tHuman.ptWeapon;
    WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    *speed = 1.0f;
    if (!type) return nullptr;
    WeaponAnimRequest request{};
    request.ptHierarchy = Human_GetHierarchy(player);
    request.eKind = kind;
    request.iSlot = p->nFireType;
    // The slot is the fire type; the weapon type's event may fill ptResult and change fSpeed.
    request.ptParameters = &weapon->tQTask;
    request.fSpeed = 1.0f;
    QTask_TriggerQTaskEvent(&type->tQTask, WeaponType_GetGetAnimQTaskEvent(), &request);
    *speed = request.fSpeed;
    return request.ptResult;
}

// Plays the animation on the upper layer (or the lower one), backward from
// its end when asked; a missing one clears the upper layer.
void PlayWeaponAnimation(QTask* player, Anim* anim, float speed, bool isLower, bool isBackward, int32_t* startTime) {
    Human* h = Human_Get(player);
    // A missing animation on the lower layer leaves that layer untouched.
    if (!anim) {
        if (!isLower) HumanAnim_ClearUpperBodyAnimation(player, 0.2f);
        return;
    }
    if (isBackward) {
        *startTime = anim->nTotalTime;
        speed = -speed;
    }
    if (isLower) {
        HumanAnim_SetAnimation(player, anim, *startTime, 0.2f);
        if (QTask* c = h->tAnim.ptActiveLowerController) AnimController_ScaleAnimationTimeStep(c, speed);
    } else {
        HumanAnim_SetUpperBodyAnimationFromHeader(player, anim, *startTime, 0.2f);
        if (QTask* c = h->tAnim.ptActiveUpperController) AnimController_ScaleAnimationTimeStep(c, speed);
    }
}

// The eye's limit against what lies ahead of a prone body: a hit at that
// angle bounds the look, and the look channel stops pushing past it.
void LimitLook(QTask* player, HumanView* v, float limit, bool isLowerLimit) {
    Human* h = Human_Get(player);
    float* look = &h->avChannel[HUMANPLAYER_CHANNEL_LOOK];
    // As a lower limit it acts only when the ideal angle is at or below the limit, and then drops
    // only negative look input.
    if (isLowerLimit) {
        if (v->vIdealViewAlpha > limit) return;
        if (*look < 0.0f) *look = 0.0f;
    } else {
        if (v->vIdealViewAlpha < limit) return;
        if (*look > 0.0f) *look = 0.0f;
    }
    // Both the ideal and the current angle snap to the limit and the offset is cleared, so no
    // easing carries the view past it before the refresh.
    v->vIdealViewAlpha = limit;
    v->vViewAlpha = v->vIdealViewAlpha;
    v->vOffsetViewAlpha = 0.0f;
    HumanView_UpdateView(h->ptHumanView, player);
}

}  // namespace

// ---- Spine ----

void HumanPlayer_LowerBackCallback(QTask* player, BoneRecord* parent, BoneRecord* bone) {
    Human* h = Human_Get(player);
    if (h->isDead) return;
    if (QTask* upper = h->tAnim.ptActiveUpperController) {
        const AnimController* c = AnimController_Get(upper);
        // Negating x, y and z conjugates the parent rotation; rest is the bone's rotation with the
        // parent's removed.
        const Quat32 inverse = {-parent->qRotation.x, -parent->qRotation.y, -parent->qRotation.z,
                                parent->qRotation.w, parent->qRotation.nOperations};
        Quat32 rest;
        Quat32_Multiply(&rest, &inverse, &bone->qRotation);
        // With a first key, that key replaces the parent's rotation; without one, the bone keeps
        // only rest.
        if (c->nKeys > 0 && c->aptKeys[0]) {
            const Quat32 key = AnimEvent_GetRotation(c->aptKeys[0]);
            Quat32_Multiply(&bone->qRotation, &key, &rest);
        } else {
            bone->qRotation = rest;
        }
    }
    if (QTask* view = h->ptHumanView) {
        HumanView* v = HumanView_Get(view);
        const int32_t upperState = h->tAnim.nUpperLayerState;
        // The spine follows the view pitch only in upper states 0 and 83; in any other state it
        // straightens toward 0.
        const float target = upperState == 0 || upperState == 83 ? v->vViewAlpha : 0.0f;
        v->vSpineAngle += (target - v->vSpineAngle) * kSpineFollow;
    }
    // The lower back takes half of a negative angle and about a third of a positive one.
    Bend(player, bone, 0.5f, 0.32352942f);
}

void HumanPlayer_UpperBackCallback(QTask* player, BoneRecord* /*parent*/, BoneRecord* bone) {
    if (!Human_Get(player)->isDead) Bend(player, bone, 0.31111112f, 0.33529413f);
}

void HumanPlayer_ShouldersCallback(QTask* player, BoneRecord* /*parent*/, BoneRecord* bone) {
    if (!Human_Get(player)->isDead) Bend(player, bone, 0.17777778f, 0.24705882f);
}

// ---- Upper body ----

void HumanPlayer_SetUpperBody(QTask* player, int32_t kind) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    p->eCurrentUpperBody = kind;
    // eCurrentUpperBody is already stored. Kind 0 also clears the request and fades the upper
    // layer over 0.4; negative or too-large kinds change nothing else.
    if (kind <= 0 || kind >= HUMANPLAYER_UPPER_BODY_KINDS) {
        if (kind == 0) {
            p->eRequestedUpperBody = 0;
            HumanAnim_ClearUpperBodyAnimation(player, 0.4f);
        }
        return;
    }
    p->isForceUpdate = 1;
    struct Stance {
        int32_t nState, nProneState, nWeaponKind, nAnim, nProneAnim;
    };
    // Per kind: standing upper state, prone state, weapon animation kind, and standing and prone
    // weapon-animation kinds (-1 where the kind plays from its state). Row 0 is never read,
    // because kind 0 returns above.
    static constexpr Stance kStances[HUMANPLAYER_UPPER_BODY_KINDS] = {
        {0, 0, 0, -1, -1},      {0, 75, 0, -1, -1},     {0, 75, 1, -1, -1},    {0, 75, 1, -1, -1},
        {0, 75, 0, -1, -1},     {0, 75, 0, -1, -1},     {83, 76, 4, -1, -1},   {83, 76, 4, -1, -1},
        {84, 77, 7, 20, 23},    {85, 78, 8, 21, 24},    {86, 79, 9, 22, 25},   {88, 91, 2, 16, 27},
        {87, 90, 2, 15, 26},
    };
    const Stance& st = kStances[kind];
    const bool isProne = h->ePose == 2;
    const bool isBackward = kind == 12;
    int32_t start = 0;
    // Only kind 6 gets a random start time; every other kind starts at 0.
    if (kind == 6)
        start = static_cast<int32_t>(Random_GetRandomNumberReal32(GameState_GetRandomState()) * 0.175f * 4800.0f);
    float speed = 1.0f;
    // Prone bodies clear the upper layer first. Kinds 8 to 10 play on the lower layer: kind 9
    // plays animation kind 24 and sets lower state 78. Kinds 11 and 12 play on the upper layer,
    // kind 12 backward.
    if (isProne) {
        HumanAnim_ClearUpperBodyAnimation(player, 0.2f);
        if (kind >= 8 && kind <= 10) {
            PlayWeaponAnimation(player, WeaponAnimation(player, st.nProneAnim, &speed), speed, true, false, &start);
            h->tAnim.nLowerLayerState = st.nProneState;
        } else if (kind >= 11) {
            PlayWeaponAnimation(player, WeaponAnimation(player, st.nProneAnim, &speed), speed, false, isBackward,
                                &start);
            h->tAnim.nUpperLayerState = st.nProneState;
        } else {
            HumanAnim_SetAnimationAndTimeFromState(player, st.nProneState, start, 0.2f);
        }
    } else if ((kind == 6 || kind == 7) && p->nFireType != 0) {
        PlayWeaponAnimation(player, WeaponAnimation(player, 17, &speed), speed, false, false, &start);
        h->tAnim.nUpperLayerState = st.nState;
    } else if (kind >= 8) {
        PlayWeaponAnimation(player, WeaponAnimation(player, st.nAnim, &speed), speed, false, isBackward, &start);
        h->tAnim.nUpperLayerState = st.nState;
    } else {
        HumanAnim_SetUpperBodyAnimationAndTimeFromState(player, st.nState, start, 0.2f);
    }
    // The weapon gets the same start time, so backward kind 12 starts both animations at their
    // ends; the last argument flags backward.
    HumanPlayer_SetWeaponTypeAnim(player, st.nWeaponKind, start, isBackward ? 1 : 0);
}

// ---- Sampled rotation and visibility ----

void HumanPlayer_SampleRotation(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const QTask* view = p->tHuman.ptHumanView;
    const int32_t now = Timer_Read();
    // Samples at most once every 4 ticks; a negative sample time forces one.
    if (p->nRotationSampleTime >= 0 && now - p->nRotationSampleTime <= 3) return;
    const float alpha = view ? HumanView_Get(view)->vViewAlpha : 0.0f;
    // The change is scaled by 30: alpha going from 0.10 to 0.13 gives a speed of 0.9.
    p->vViewAlphaSpeed = (alpha - p->vSampledViewAlpha) * 30.0f;
    p->vGammaSpeed = (p->tHuman.vIdealGamma - p->vSampledGamma) * 30.0f;
    p->vSampledViewAlpha = alpha;
    p->vSampledGamma = p->tHuman.vIdealGamma;
    p->nRotationSampleTime = now;
}

void HumanPlayer_UpdateVisibilityFactor(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // Half the light level is clamped to 0..1 and raised to vVisibilityGamma; the ignore-light
    // timer forces 1. Example: light 1.0, gamma 2 gives 0.25; crouching makes 0.2; running adds
    // 0.15 for 0.35, then the min/max clamp applies.
    float f = h->nIgnoreLightEffectTimer != 0
                  ? 1.0f
                  : std::pow(std::clamp(h->vLightLevel * 0.5f, 0.0f, 1.0f), p->vVisibilityGamma);
    if (h->ePose == 1) f *= 0.8f;
    else if (h->ePose == 2) f *= 0.6f;
    const int32_t s = h->tState.nStateState;
    if (s == HUMANPLAYER_STATE_STAND_TURN || s == HUMANPLAYER_STATE_CROUCH_TURN || s == HUMANPLAYER_STATE_CRAWL)
        f += 0.05f;
    else if (IsRunState(s))
        f += 0.15f;
    else if ((s >= 11 && s <= 18) || (s >= 26 && s <= 33))
        f += 0.1f;
    if (f < p->vVisibilityMinimum) f = p->vVisibilityMinimum;
    else if (f > p->vVisibilityMaximum) f = p->vVisibilityMaximum;
    // Invisibility gives 0 even below the minimum.
    if (HumanPlayer_IsInvisible()) f = 0.0f;
    h->vVisibilityFactor = f;
}

// ---- Zoom ----

int32_t HumanPlayer_IsZoomedModeAllowed(QTask* player) {
    const HumanPlayer* p = HumanPlayer_Get(player);
    const Human* h = &p->tHuman;
    const int32_t s = h->tState.nStateState;
    bool isStance = s == 0 || s == 1 || (s >= 11 && s <= 18) || s == 23 || s == 24 || (s >= 26 && s <= 33) ||
                    s == HUMANPLAYER_STATE_FLAT;
    // Crawling allows zoom only while every channel from LEFT to BACKWARD is zero.
    if (s == HUMANPLAYER_STATE_CRAWL) {
        isStance = true;
        for (int32_t c = HUMANPLAYER_CHANNEL_LEFT; c <= HUMANPLAYER_CHANNEL_BACKWARD; ++c)
            if (h->avChannel[c] != 0.0f) isStance = false;
    }
    const int32_t a = p->Action.nStateState;
    // The action state must also be 1 to 4 or 9.
    return isStance && ((a >= 1 && a <= 4) || a == 9) ? 1 : 0;
}

void HumanPlayer_CheckZoomedModeAvailability(QTask* player) {
    if (!HumanPlayer_IsZoomedModeAllowed(player)) HumanPlayer_LeaveZoomAlternateFireMode(player);
}

// ---- View and collision heights ----

void HumanPlayer_CheckViewCollision(QTask* player) {
    Human* h = Human_Get(player);
    World* world = World_ptActiveWorld;
    // Only a prone body with a view in an active world is checked.
    if (h->ePose != 2 || !h->ptHumanView || !world) return;
    HumanView* v = HumanView_Get(h->ptHumanView);
    Real64x3 eye;
    HumanView_GetViewPosition(&eye, h->ptHumanView);
    const Real32x9& o = ModelObj_Get(player)->mOrientation;
    // The probe lies along the orientation's second column.
    const Real64x3 probe{eye.x + o.m01 * kProbeAhead, eye.y + o.m11 * kProbeAhead, eye.z + o.m21 * kProbeAhead};
    const Real64x3 points[2] = {probe, probe};
    const double reach[2] = {-kProbeReach, kProbeReach};
    TraceLinesResult hits[2]{};
    CollisionFilter filter{0, player};
    World_GetNextZ(world, hits, points, 2, reach, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                   Forest_GetQTaskGroup() | kViewGroups);
    auto angle = [&](const TraceLinesResult& hit) {
        // The angle is atan of the vertical gap over 2048: a hit 2048 units below the eye gives
        // pi/4.
        return float(std::atan(std::fabs(hit.vHitPoint.z - eye.z) / kProbeAhead));
    };
    // A first-trace hit at positive distance bounds the look from below at the negative angle.
    if (hits[0].isHit && hits[0].fDistance > 0.0) LimitLook(player, v, -angle(hits[0]), true);
    if (hits[1].isHit) {
        const float a = angle(hits[1]);
        // A second-trace hit at negative distance caps the look from above; at positive distance
        // it lifts a lower look up to the angle.
        if (hits[1].fDistance < 0.0) LimitLook(player, v, a, false);
        else if (hits[1].fDistance > 0.0 && v->vIdealViewAlpha < a) LimitLook(player, v, a, true);
    }
}

void HumanPlayer_MaintainCollisionZOffset(QTask* player) {
    Human* h = Human_Get(player);
    // Standing or crouching: a jump with the crouch signal raises collision by 2048 and the ground
    // offset to 6144, otherwise 0 and 4096. Prone uses 1228.8, or 4096 on a train. Other poses
    // keep their values.
    if (h->ePose == 0 || h->ePose == 1) {
        const bool isCrouchJump = (h->tState.bStateSignal & HUMANPLAYER_SIGNAL_CROUCH) &&
                                  h->tState.nStateState == HUMANPLAYER_STATE_JUMP;
        h->vCollisionZOffset = isCrouchJump ? 2048.0f : 0.0f;
        h->vGroundZOffset = isCrouchJump ? 6144.0f : 4096.0f;
    } else if (h->ePose == 2) {
        h->vCollisionZOffset = 0.0f;
        h->vGroundZOffset = HumanPlayer_IsOnTrain(player) ? 4096.0f : 1228.8f;
    }
}

// ---- Fatigue and sounds ----

void HumanPlayer_MaintainFatigue(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const bool isRunning = IsRunState(p->tHuman.tState.nStateState);
    const float change = std::clamp(isRunning ? 1.0f - p->vFatigue : -p->vFatigue, -kFatigueLoss, kFatigueGain);
    p->vFatigue += change;
    QTask* view = p->tHuman.ptHumanView;
    // While fatigue is not falling, a volume below zero (fatigue under 0.7) removes the loop.
    if (change >= 0.0f) {
        const float v = (p->vFatigue - kBreathingStart) / (1.0f - kBreathingStart);
        if (v < 0.0f) {
            QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheQTaskRef);
            return;
        }
        QTask* breathing = QReference_GetQTask(p->ptBreatheQTaskRef);
        // A dead or missing loop is rebuilt only with a view, after stale loop and stop references
        // are released.
        if (!breathing && view) {
            QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheQTaskRef);
            QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheStopQTaskRef);
            breathing = SoundSys_NewSoundFn(view, "breathe_loop");
            if (breathing) p->ptBreatheQTaskRef = QTask_NewQTaskRef(breathing);
        }
        if (breathing) SoundSys_SetSoundVolumes(breathing, v, 1.0f);
    } else if (p->ptBreatheQTaskRef) {
        QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheQTaskRef);
        QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheStopQTaskRef);
        if (QTask* stop = view ? SoundSys_NewSoundFn(view, "breathe_stop") : nullptr)
            p->ptBreatheStopQTaskRef = QTask_NewQTaskRef(stop);
    }
}

void HumanPlayer_MaintainRunningSound(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    if (!IsRunState(p->tHuman.tState.nStateState)) {
        QTask_DeleteQTaskAndQTaskRefSafe(&p->ptRunningSoundQTaskRef);
        return;
    }
    // A live loop is kept. A reference whose task is gone is freed before a new sound is made.
    if (QReference_GetQTask(p->ptRunningSoundQTaskRef)) return;
    if (p->ptRunningSoundQTaskRef) QTask_DeleteQTaskRef(p->ptRunningSoundQTaskRef);
    p->ptRunningSoundQTaskRef = nullptr;
    QTask* view = p->tHuman.ptHumanView;
    if (QTask* sound = view ? SoundSys_NewSoundFn(view, "equipment_01") : nullptr)
        p->ptRunningSoundQTaskRef = QTask_NewQTaskRef(sound);
}

// ---- Weapon aim ----

void* HumanPlayer_GetWeaponPrecisionHandler(QTask* player, void* context) {
    auto* precision = static_cast<HumanPlayerWeaponPrecision*>(context);
    const HumanPlayer* p = HumanPlayer_Get(player);
    if (!precision) return nullptr;
    // Spread is the sum of both precisions; without a view the FOV is 1.
    precision->fSpread = p->vActualWeaponPrecision + p->vActualModifiedPrecision;
    const QTask* view = p->tHuman.ptHumanView;
    precision->fFOV = view ? HumanView_Get(view)->vFOV : 1.0f;
    return nullptr;
}

void* HumanPlayer_WeaponGetParentParametersHandler(QTask* player, void* context) {
    auto* params = static_cast<WeaponParentParameters*>(context);
    const HumanPlayer* p = HumanPlayer_Get(player);
    const QTask* view = p->tHuman.ptHumanView;
    if (!params || !view) return nullptr;
    const HumanView* v = HumanView_Get(view);
    if (v->isOverride) {
        params->vPosition = v->tOverridePos;
        params->tOrientation = v->tOverrideOrientation;
    } else {
        HumanView_GetViewPosition(&params->vPosition, view);
        HumanView_GetViewOrientation(&params->tOrientation, view);
    }
    // Spread applies only when requested and while the perfect-shot timer is below its tick count.
    // Precision is taken in degrees, so a total of 2 with r1 = 0.5 tilts the aim 1 degree, around
    // a direction of r2 × 2π.
    if (params->isSpread && p->nPerfectShotTimer < HUMANPLAYER_PERFECT_SHOT_TICKS) {
        Random* random = GameState_GetRandomState();
        const float r1 = Random_GetRandomNumberReal32(random);
        const float r2 = Random_GetRandomNumberReal32(random);
        const float angle = (p->vActualWeaponPrecision + p->vActualModifiedPrecision) * REAL32_PI / 180.0f * r1;
        Real32x9 turn;
        Real32x9_Create(&turn, angle, r2 * REAL32_2PI, 0.0f);
        const Real32x9 aim = params->tOrientation;
        Real32x9_Multiply(&params->tOrientation, &aim, &turn);
    }
    return nullptr;
}

// ---- The update record ----

void HumanPlayer_FillGameMessageUpdate(QTask* player, ClientUpdate* record) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    Real64x3 at;
    HumanPlayer_ExtrapolatePos(player, &at);
    // World units are divided by 4096 to give meters, and the move delta is scaled by 30 for the
    // velocity.
    const Real64x3 meters{at.x / 4096.0, at.y / 4096.0, at.z / 4096.0};
    World_SetInt32CentimeterFromReal64Meter(&meters, &record->tPosition);
    const Real32x3 velocity{h->tMoveDelta.x * 30.0f, h->tMoveDelta.y * 30.0f, h->tMoveDelta.z * 30.0f};
    const float alpha = h->ptHumanView ? HumanView_Get(h->ptHumanView)->vViewAlpha : 0.0f;
    // The heading grows without bound while the player turns: a remainder
    // brings it into one turn.
    float gamma = std::fmod(h->vIdealGamma, REAL32_2PI);
    if (gamma < 0.0f) gamma += REAL32_2PI;
    // The result lies in -π..π: a heading of 7.0 becomes about 0.717 after the remainder, then
    // about -2.425.
    gamma -= REAL32_PI;
    // A body without animations (a headless client's) sends its machine's state.
    const int32_t state = h->tAnim.ptActiveLowerController ? h->tAnim.nLowerLayerState : h->tState.nStateState;
    // States outside 0..HUMANPLAYER_NUM_STATES-1 are sent as 255.
    record->nState = state >= 0 && state < HUMANPLAYER_NUM_STATES ? static_cast<uint8_t>(state) : 255;
    record->nSecondState = static_cast<uint8_t>(p->eCurrentUpperBody);
    record->bFlags = p->isDisplayPlayer ? HUMAN_UPDATE_FLAG_IN_PLAY : 0;
    // The compression state is checked with the same values before the record is compressed.
    Client_CheckCompression(&p->tUpdateCompression, &velocity, alpha, p->vViewAlphaSpeed, gamma, p->vGammaSpeed);
    Client_CompressOutput(record, &velocity, alpha, p->vViewAlphaSpeed, gamma, p->vGammaSpeed);
}
