/*
 * Runs a mounted gun that a human can operate. The gun task owns a weapon handler and a barrel
 * model. Each tick it turns the operator's pitch, turn and fire channels into clamped angles,
 * recoil and shots. StationaryGun_PositionWeapon derives the holder's turned orientation, the
 * pivot, the barrel orientation and the operator's overridden view from those angles, so every
 * change of angle goes through it. Activation works only from behind and binds the operator and
 * team to the weapon; Deactivate or Pause let go of them. Weapon events ask the gun for the muzzle
 * position, spread, precision and barrel object.
 */
#include "weapons/stationarygun.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/aidetection.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "presentation/soundsys.h"
#include "weapons/weapon.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr float kDegreesToRadians = REAL32_PI / 180.0f;
constexpr float kDroopStep = 0.08726647f;  // 5 degrees a tick
// Used twice: as the share of the gap to the target precision closed each tick, and as the gain
// from kick angles to precision.
constexpr float kPrecisionRate = 0.4f;
// Indices into the operator's avChannel and avLastChannel arrays.
constexpr int32_t kTurnChannel = 0;
constexpr int32_t kPitchChannel = 1;
constexpr int32_t kFireChannel = 6;

struct StationaryGunModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
StationaryGunModule StationaryGun_t;

StationaryGun* Get(QTask* task) { return StationaryGun_Get(task); }

// The operator task read as a Human; null while the gun is unmanned or paused.
Human* OperatorOf(StationaryGun* g) { return g->ptOperator ? reinterpret_cast<Human*>(g->ptOperator) : nullptr; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Multiplies the base on the right side, so alpha and gamma turn within the base's own frame.
void Rotated(Real32x9* out, const Real32x9* base, float alpha, float gamma) {
    Real32x9 rotation;
    Real32x9_Create(&rotation, alpha, 0.0f, gamma);
    Real32x9_Multiply(out, base, &rotation);
}

// Reads last tick's fire channel; Run compares it with this tick's to find the moment fire is let
// go.
bool FireWasHeld(StationaryGun* g) {
    const Human* h = OperatorOf(g);
    return h && h->avLastChannel[kFireChannel] != 0.0f;
}

// Used whenever the operator is dropped, so the weapon does not keep firing with nobody on it.
void ReleaseWhenHeld(StationaryGun* g) {
    if (!FireWasHeld(g) || !g->ptWeapon) return;
    Weapon_ReleaseFire(g->ptWeapon, 0);
    g->ptWeapon->isAutomaticFire = 0;
}

WeaponType* WeaponTypeOf(StationaryGun* g) { return WeaponType_GetWeaponTypeScriptID(g->zWeaponID); }

// The barrel shows the weapon's own model on the pivot; a weapon without a
// model leaves the gun without one.
void MakeBarrel(QTask* gun, const WeaponType* type) {
    StationaryGun* g = Get(gun);
    if (g->ptBarrel) QTask_Delete(g->ptBarrel);
    g->ptBarrel = nullptr;
    if (!type) return;
    // One byte longer and zero-filled, so a fixed model name that fills its whole array still ends
    // in a terminator.
    char name[sizeof type->zFixedModel + 1]{};
    std::memcpy(name, type->zFixedModel, sizeof type->zFixedModel);
    g->ptBarrel =
        StationaryGun_NewBarrel(gun, RigidDynCubeObj_GetQTaskType(), name, &g->vPivot, &g->mBarrelOrientation);
    // The stored barrel orientation is reset to the holder's; callers then run
    // StationaryGun_PositionWeapon to apply pitch and yaw.
    if (g->ptBarrel) g->mBarrelOrientation = g->mOrientation;
}

void StationaryGun_Fire(StationaryGun* g, bool isFire) {
    if (!isFire) return;
    // Recoil applies only when the weapon reports a shot fired this call.
    Weapon_Fire(g->ptWeapon, 0);
    if (Weapon_GetStatus(g->ptWeapon) != WEAPON_STATUS_FIRED) return;
    float alpha = 0.0f, gamma = 0.0f, damping = 1.0f, crosshair = 0.0f;
    Weapon_GetKickBack(g->ptWeapon, &alpha, &gamma, &damping, &crosshair);
    // For example, kicks of 2 and 1 degrees raise precision by 1.2, and the 2 degrees enter
    // fAlphaKick as about 0.035 rad.
    g->fPrecision += (alpha + gamma) * kPrecisionRate;
    g->fAlphaKick += alpha * kDegreesToRadians;
    g->fGammaKick += gamma * kDegreesToRadians;
    // Run removes this share of the kick each tick: 0.25 keeps 75% a tick, and 1 clears it in the
    // next Run.
    g->fKickDamping = damping;
}

// Answers the weapon's request for where a shot starts and which way it points. An AI operator
// gets the barrel itself with no spread. A player gets a point ahead of the overridden eye,
// randomly tilted by the current precision.
void* StationaryGun_GetParentParametersHandler(QTask* gun, void* context) {
    auto* p = static_cast<WeaponParentParameters*>(context);
    StationaryGun* g = Get(gun);
    Human* h = OperatorOf(g);
    if (!h) return nullptr;
    if (h->ptHumanAI) {
        // AI gunners shoot from 1 m out along the barrel.
        const Real64x3 out = {0.0, 4096.0, 0.0};
        Real64x3 along;
        Real32x9_MulReal64x3(&along, &g->mBarrelOrientation, &out);
        p->vPosition = {g->vPivot.x + along.x, g->vPivot.y + along.y, g->vPivot.z + along.z};
        p->tOrientation = g->mBarrelOrientation;
        return nullptr;
    }
    if (!h->ptHumanView) return nullptr;
    const HumanView* view = reinterpret_cast<const HumanView*>(h->ptHumanView);
    // Bullets start 2 m ahead of the eye, within a cone of the precision.
    const Real64x3 ahead = {0.0, 8192.0, 0.0};
    Real64x3 along;
    Real32x9_MulReal64x3(&along, &view->tOverrideOrientation, &ahead);
    p->vPosition = {view->tOverridePos.x + along.x, view->tOverridePos.y + along.y, view->tOverridePos.z + along.z};
    Random* random = GameState_GetRandomState();
    const float r1 = Random_GetRandomNumberReal32(random);
    const float r2 = Random_GetRandomNumberReal32(random);
    Real32x9 spread;
    // The first angle is up to fPrecision degrees, scaled by r1; the second is a full turn scaled
    // by r2. For example, precision 3 and r1 0.5 tilt the shot 1.5 degrees. The draws come from
    // the game's random state.
    Real32x9_Create(&spread, g->fPrecision * kDegreesToRadians * r1, r2 * REAL32_2PI, 0.0f);
    Real32x9_Multiply(&p->tOrientation, &view->tOverrideOrientation, &spread);
    return nullptr;
}

void* StationaryGun_GetPrecisionHandler(QTask* gun, void* context) {
    *static_cast<float*>(context) = Get(gun)->fPrecision;
    return nullptr;
}

void* StationaryGun_GetWeaponObjectHandler(QTask* gun, void* context) {
    auto* request = static_cast<WeaponObjectRequest*>(context);
    // Null when the weapon type had no usable model; shots are never treated as first person.
    request->ptObject = Get(gun)->ptBarrel;
    request->isFirstPerson = 0;
    return nullptr;
}

void* StationaryGun_EvaluateActivateHandler(QTask* gun, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    StationaryGun* g = Get(gun);
    // A gun that is already activated is not offered again.
    if (g->isActivated) return nullptr;
    Real64x3 place;
    Real32x9 orientation;
    StationaryGun_GetActivatePosAndOrientation(gun, &place, &orientation);
    const Real64x3 d = {request->vViewPosition.x - place.x, request->vViewPosition.y - place.y,
                        request->vViewPosition.z - place.z};
    Real64x3 local;
    // Puts the viewer into the gun's frame, where +y points ahead, as the muzzle offsets use.
    Real32x9_MulTransposedReal64x3(&local, &orientation, &d);
    // Taken only from behind.
    if (local.y > 0.0) return nullptr;
    GameFunctions_ResolveEvaluateActivate(request, gun, &place);
    return nullptr;
}

void* StationaryGun_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_STATIONARY_GUN;
    return nullptr;
}

void* StationaryGun_ActivateHandler(QTask* gun, void* context) {
    auto* request = static_cast<ActivateRequest*>(context);
    StationaryGun* g = Get(gun);
    // A null request or activator is ignored.
    QTask* requester = request ? request->ptActivator : nullptr;
    if (!requester) return nullptr;
    // An activation cannot take a manned gun from its operator.
    if (g->ptOperator && g->ptOperator != requester) return nullptr;
    // The operator and team are bound only when activation time is 0; later calls only keep the
    // gun marked activated.
    if (request->nActivateTime == 0) {
        g->ptOperator = requester;
        Weapon_SetHumanOperator(g->ptWeapon, requester);
        Weapon_SetTeam(g->ptWeapon, Human_GetTeam(requester));
    }
    g->isActivated = 1;
    return nullptr;
}

void* StationaryGun_AILineOfSightHandler(QTask* gun, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    QTask* op = Get(gun)->ptOperator;
    // Lines from or to the gun or its operator pass through the gun; it blocks every other line of
    // sight.
    const bool isOwnLine = filter->ptLooker == gun || filter->ptTarget == gun ||
                           (op && (filter->ptLooker == op || filter->ptTarget == op));
    filter->isBlocking = isOwnLine ? 0 : 1;
    return nullptr;
}

// Sounds of the gun play where it stands; it has no sound channels of its own.
void* StationaryGun_SoundParametersHandler(QTask* gun, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    // Gives pointers into the task, not copies, so they follow the gun as it moves.
    request->pvOrigin = &QObj_Get(gun)->vPosition;
    request->ptOrientation = &ModelObj_Get(gun)->mOrientation;
    request->ptChannels = nullptr;
    return nullptr;
}

void* StationaryGun_AfterLoadHandler(QTask* gun) {
    // After a load, the gun is placed in its sector again by its rigid centre.
    if (World* world = ModelObj_Get(gun)->ptWorld)
        SectorObject_MoveInteriorDynCubeObj(world, gun, RigidDynCubeObj_GetCenterPos(gun));
    return nullptr;
}

// A gun on a vehicle follows its parent and keeps its pose parameters there.
void* StationaryGun_UpdateAttachmentHandler(QTask* gun) {
    // Skipped while the gun is not registered in the cube tree.
    if (!DynCubeObj_IsRegistered(gun)) return nullptr;
    StationaryGun* g = Get(gun);
    ModelObj_UpdateAttachment(gun);
    // The parent's pose is copied into the editor fields, because StationaryGun_PositionWeapon
    // builds the barrel from mOrientation.
    g->mOrientation = ModelObj_Get(gun)->mOrientation;
    g->vPosition = QObj_Get(gun)->vPosition;
    StationaryGun_PositionWeapon(gun);
    ModelObj_UpdateAttachments(gun);
    return nullptr;
}

// Saved together with its children. It adds no script-symbol handlers.
const LevelObjectType StationaryGun_tType = {
    "StationaryGun",
    sizeof(StationaryGun),
    SectorInteriorObject_GetQTaskType,
    LEVELOBJECT_SAVED,
    StationaryGun_CreateHandler,
    StationaryGun_RunHandler,
    StationaryGun_DeleteHandler,
    StationaryGun_UpdateInternalDataHandler,
    nullptr,
    nullptr,
    &StationaryGun_t.ptParameterList,
    nullptr,
};

}  // namespace

QTaskType StationaryGun_GetQTaskType() { return StationaryGun_t.eType; }

QTask* StationaryGun_NewBarrel(QTask* gun, QTaskType type, const char* model, const Real64x3* position,
                               const Real32x9* orientation) {
    // Returns null for a null or empty name, or for a model MTP does not know.
    if (!model || !model[0] || !MTP_GetLODVirModelExists(model)) return nullptr;
    const ModelObj* mount = ModelObj_Get(gun);
    ModelObjCreateRecord record{};
    record.zModelName = model;
    record.ptWorld = mount->ptWorld;
    record.vPosition = *position;
    record.mOrientation = *orientation;
    record.nAttachIndex = -1;
    record.nBone = -1;
    // The barrel is a child of the gun and takes over its world, draw queue and visibility; index
    // and bone -1 attach it to nothing.
    record.nDrawCallQueue = mount->tDynCubeObj.nDrawCallQueue;
    record.isVisible = mount->isVisible;
    return QTask_NewFn(gun, type, &record);
}
ParameterList* StationaryGun_GetParameterList() { return StationaryGun_t.ptParameterList; }
// Both accessors return null or 0 for a null gun.
WeaponHandler* StationaryGun_GetWeaponHandler(QTask* gun) { return gun ? Get(gun)->ptWeapon : nullptr; }
int32_t StationaryGun_IsActivated(QTask* gun) { return gun ? Get(gun)->isActivated : 0; }

void StationaryGun_GetActivatePosAndOrientation(QTask* gun, Real64x3* position, Real32x9* orientation) {
    // Operators stand at magic vertex 0, facing the holder's orientation as last turned by yaw.
    GameFunctions_GetMagicVertex(position, gun, 0);
    *orientation = ModelObj_Get(gun)->mOrientation;
}

// Both values are as of the last StationaryGun_PositionWeapon call.
void StationaryGun_GetGunPosAndOrientation(QTask* gun, Real64x3* position, Real32x9* orientation) {
    *position = Get(gun)->vPivot;
    *orientation = Get(gun)->mBarrelOrientation;
}

void StationaryGun_Deactivate(QTask* gun) {
    StationaryGun* g = Get(gun);
    // The view is cleared while the operator is still known; after the next line it cannot be
    // reached.
    if (Human* h = OperatorOf(g))
        if (h->ptHumanView) HumanView_ClearOverrideView(h->ptHumanView);
    ReleaseWhenHeld(g);
    g->ptOperator = nullptr;
    g->isActivated = 0;
    if (g->ptWeapon) {
        Weapon_SetHumanOperator(g->ptWeapon, nullptr);
        // Team -1 is the value Create starts the weapon with.
        Weapon_SetTeam(g->ptWeapon, -1);
    }
}

// Unlike Deactivate, this keeps isActivated, the view override and the weapon's operator and team.
// Run sees no operator and lets the barrel droop until Unpause.
void StationaryGun_Pause(QTask* gun) {
    StationaryGun* g = Get(gun);
    ReleaseWhenHeld(g);
    g->ptOperator = nullptr;
}

// Restores whatever task is given, without the checks that activation makes.
void StationaryGun_Unpause(QTask* gun, QTask* human) { Get(gun)->ptOperator = human; }

// Converts the editor limits from degrees and clamps pitch and yaw. The flags are reset first, so
// they report only this call.
void StationaryGun_LimitRotation(StationaryGun* g) {
    const float up = g->fMaxUpAngle * kDegreesToRadians;
    const float down = g->fMaxDownAngle * kDegreesToRadians;
    const float side = g->fMaxSidewaysAngle * kDegreesToRadians;
    g->nLimitFlags = 0;
    if (g->fPitch > up || g->fPitch < down) {
        g->fPitch = Clamp(g->fPitch, down, up);
        g->nLimitFlags |= STATIONARYGUN_PITCH_LIMITED;
    }
    // Brings yaw back by at most one full turn: 7 rad becomes about 0.717.
    if (g->fYaw > REAL32_2PI)
        g->fYaw -= REAL32_2PI;
    else if (g->fYaw < -REAL32_2PI)
        g->fYaw += REAL32_2PI;
    // For example, with 90 degrees sideways, yaw 2.0 rad is clamped to 1.5708 and the yaw flag is
    // set.
    if (g->fYaw > side || g->fYaw < -side) {
        g->fYaw = Clamp(g->fYaw, -side, side);
        g->nLimitFlags |= STATIONARYGUN_YAW_LIMITED;
    }
}

void StationaryGun_PositionWeapon(QTask* gun) {
    StationaryGun* g = Get(gun);
    // The holder turns by yaw only. Pivot vertex 1 is read after that, so it follows the turn.
    Rotated(&ModelObj_Get(gun)->mOrientation, &g->mOrientation, 0.0f, g->fFinalYaw);
    GameFunctions_GetMagicVertex(&g->vPivot, gun, 1);
    // The barrel takes both the final pitch and the final yaw over the unturned editor
    // orientation.
    Rotated(&g->mBarrelOrientation, &g->mOrientation, g->fFinalPitch, g->fFinalYaw);
    if (!g->ptBarrel) return;
    RigidSetPositionRequest place{g->vPivot, g->mBarrelOrientation};
    // The barrel moves through the set-position event, which the gun type itself links to a null
    // handler.
    QTask_TriggerQTaskEvent(g->ptBarrel, QTASK_EVENT_SET_POSITION, &place);
    Human* h = OperatorOf(g);
    if (!h || !h->ptHumanView) return;
    // The eye sits half a metre behind the pivot, 20 cm up.
    const Real64x3 offset = {0.0, -2048.0, 819.2};
    Real64x3 d;
    Real32x9_MulReal64x3(&d, &g->mBarrelOrientation, &offset);
    const Real64x3 eye = {g->vPivot.x + d.x, g->vPivot.y + d.y, g->vPivot.z + d.z};
    HumanView_OverrideView(h->ptHumanView, &eye, &g->mBarrelOrientation);
}

// Sets editor defaults, puts the gun on the activate list (Delete removes it) and creates its
// weapon handler. nAmmo -1 means unlimited, and nLastRunTick -1 keeps the first Run from being
// skipped.
void* StationaryGun_CreateHandler(QTask* gun, void*) {
    StationaryGun* g = Get(gun);
    g->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(gun, &g->vPosition);
    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    g->mOrientation = g->mBarrelOrientation = identity;
    g->vPivot = g->vPosition;
    g->ptBarrel = nullptr;
    g->zHolderModel[0] = 0;
    std::strcpy(g->zWeaponID, "WEAPON_ID_M2HB");
    g->fMaxUpAngle = 25.0f;
    g->fMaxDownAngle = -25.0f;
    g->fMaxSidewaysAngle = 90.0f;
    g->nAmmo = -1;
    g->fTargetPrecision = g->fPrecision = 0.0f;
    g->fKickDamping = 1.0f;
    g->fAlphaKick = g->fGammaKick = g->fAppliedAlphaKick = g->fAppliedGammaKick = 0.0f;
    g->fPitch = g->fYaw = g->fFinalPitch = g->fFinalYaw = 0.0f;
    g->ptOperator = nullptr;
    g->nLastRunTick = -1;
    g->nLimitFlags = 0;
    g->isActivated = 0;
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, gun);
    QTask* parent = gun->ptParent;
    // The weapon is created under the gun, with the parent's level ID or -1 without a parent.
    g->ptWeapon = Weapon_New(gun, parent ? Level_GetLevelQTaskIDFromQTask(parent) : -1);
    Weapon_SetWeaponHitProbability(g->ptWeapon, 0.3f);
    Weapon_SetTeam(g->ptWeapon, -1);
    return nullptr;
}

void* StationaryGun_UpdateInternalDataHandler(QTask* gun, void*) {
    StationaryGun* g = Get(gun);
    // Terminates both editor strings at their last byte, whatever the editor wrote.
    g->zHolderModel[sizeof g->zHolderModel - 1] = 0;
    g->zWeaponID[sizeof g->zWeaponID - 1] = 0;
    if (LODVirModel* model = MTP_GetLODVirModelExists(g->zHolderModel)) RigidDynCubeObj_SetLODVirModel(gun, model);
    PlacedModel_MoveTo(gun, &g->vPosition);
    ModelObj_Get(gun)->mOrientation = g->mOrientation;
    // Every parameter change recentres the gun and drops its operator reference, activation and
    // applied kick.
    g->fFinalPitch = g->fFinalYaw = g->fPitch = g->fYaw = 0.0f;
    g->fAppliedAlphaKick = g->fAppliedGammaKick = 0.0f;
    g->ptOperator = nullptr;
    g->nLastRunTick = -1;
    g->isActivated = 0;
    if (WeaponType* type = WeaponTypeOf(g)) {
        Weapon_EnableWeaponType(g->ptWeapon, type->zWeaponID, 1);
        // nAmmo -1 turns on unlimited ammo. Any other value refills the weapon with exactly nAmmo
        // rounds of its first slot's ammo type, up to a limit of nAmmo, then reloads.
        Weapon_SetUnlimitedAmmoStatus(g->ptWeapon, g->nAmmo == -1 ? 1 : 0);
        WeaponTypeAmmoInfo info{};
        WeaponType_GetAmmoInfo(type, &info);
        if (g->nAmmo != -1 && info.atSlot[0].ptAmmoType) {
            const char* ammo = info.atSlot[0].ptAmmoType->zAmmoID;
            Weapon_ClearAllWeapons(g->ptWeapon);
            Weapon_EnableWeaponType(g->ptWeapon, type->zWeaponID, 0);
            Weapon_LimitAmmoType(g->ptWeapon, ammo, g->nAmmo);
            Weapon_AddAmmoToAmmoType(g->ptWeapon, ammo, g->nAmmo);
            Weapon_Reload(g->ptWeapon);
        }
    }
    // Run first so the pivot and barrel orientation are current when the barrel is created, then
    // again to place the new barrel and the view.
    StationaryGun_PositionWeapon(gun);
    MakeBarrel(gun, WeaponTypeOf(g));
    StationaryGun_PositionWeapon(gun);
    return nullptr;
}

// Handles one gun tick: precision and kick settle, operator input turns and fires the gun, or an
// unmanned barrel droops; then the weapon is placed and updated.
void* StationaryGun_RunHandler(QTask* gun) {
    StationaryGun* g = Get(gun);
    const int32_t tick = FlowClock_GetTicks();
    // Guards against a second run in the same flow-clock tick.
    if (tick == g->nLastRunTick) return nullptr;
    g->nLastRunTick = tick;
    if (WeaponType* type = WeaponTypeOf(g)) g->fTargetPrecision = type->afPrecision[0];
    // For example, precision 4 with a target of 2 becomes 4 + (2 − 4) × 0.4 = 3.2.
    g->fPrecision += (g->fTargetPrecision - g->fPrecision) * kPrecisionRate;
    // The kick shrinks by the damping share each tick and is copied into the applied values the
    // final angles use.
    g->fAlphaKick -= g->fAlphaKick * g->fKickDamping;
    g->fGammaKick -= g->fGammaKick * g->fKickDamping;
    g->fAppliedAlphaKick = g->fAlphaKick;
    g->fAppliedGammaKick = g->fGammaKick;
    if (Human* h = OperatorOf(g)) {
        // Non-finite input would poison the barrel for good.
        const float pitch = h->avChannel[kPitchChannel], turn = h->avChannel[kTurnChannel];
        if (std::isfinite(pitch)) g->fPitch += pitch * REAL32_PI;
        // The turn channel is negated, so a positive turn lowers yaw.
        if (std::isfinite(turn)) g->fYaw += turn * -REAL32_PI;
        StationaryGun_LimitRotation(g);
        // The operator's shots are counted by the weapon handler, round by round.
        const bool isFire = h->avChannel[kFireChannel] != 0.0f;
        // Releases the trigger on the tick fire is let go.
        if (!isFire && FireWasHeld(g)) Weapon_ReleaseFire(g->ptWeapon, 0);
        g->fFinalPitch = g->fPitch;
        g->fFinalYaw = g->fYaw;
        // Only human players feel the kick; AI gunners aim with the plain angles.
        if (!h->ptHumanAI) {
            g->fFinalPitch += g->fAppliedGammaKick;
            g->fFinalYaw += g->fAppliedAlphaKick;
        }
        StationaryGun_Fire(g, isFire);
    } else {
        // Unmanned, the barrel droops to nine tenths of its lowest angle.
        const float rest = 0.9f * g->fMaxDownAngle * kDegreesToRadians;
        if (g->fFinalPitch > rest)
            g->fFinalPitch = std::fmax(g->fFinalPitch - kDroopStep, rest);
        else if (g->fFinalPitch < rest)
            g->fFinalPitch = std::fmin(g->fFinalPitch + kDroopStep, rest);
        // The operator angles return to zero so the next operator starts centred; the final yaw
        // stays where it was.
        g->fPitch = g->fYaw = 0.0f;
    }
    StationaryGun_PositionWeapon(gun);
    Weapon_UpdateStatus(g->ptWeapon);
    QTask_TriggerQTaskEventChildrenNoContext(gun, QTASK_EVENT_RUN);
    return nullptr;
}

void* StationaryGun_DeleteHandler(QTask* gun) {
    // Undoes Create's registration, takes the gun out of the world and releases its model.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, gun);
    if (World* world = Get(gun)->tRigid.tModelObj.ptWorld) World_RemoveDynCubeObj(world, gun);
    RigidDynCubeObj_SetLODVirModel(gun, nullptr);
    return nullptr;
}

void StationaryGun_Open() {
    StationaryGunModule& m = StationaryGun_t;
    using G = StationaryGun;
    const int32_t s32 = Level_GetParameterTypeString32(), degrees = Level_GetParameterTypeDegrees();
    // Eight parameters, in the field order of StationaryGun; the ammo range starts at -1 so the
    // editor can choose unlimited.
    ParameterList* p = ParameterList_New(8);
    p = ParameterList_AddParameter(p, offsetof(G, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, mOrientation), Level_GetParameterTypeReal32x9(), "Orientation", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, zHolderModel), s32, "Holder model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, zWeaponID), s32, "Weapon ID", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, fMaxUpAngle), degrees, "Max up angle", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, fMaxDownAngle), degrees, "Max down angle", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(G, fMaxSidewaysAngle), degrees, "Max sideways angle", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameterMinMax(p, offsetof(G, nAmmo), Level_GetParameterTypeint32(), "Ammo",
                                                         7, -1.0, 100000.0);
    // The list is filled in before the type is made, since the type descriptor points at it.
    const QTaskType t = m.eType = LevelObject_NewType<StationaryGun_tType>();
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(),
                                  StationaryGun_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), StationaryGun_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), StationaryGun_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, AIDetection_GetLineOfSightQTaskEvent(), StationaryGun_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetGetParentParametersQTaskEvent(),
                                  StationaryGun_GetParentParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetGetWeaponPrecisionQTaskEvent(), StationaryGun_GetPrecisionHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetGetWeaponObjectQTaskEvent(), StationaryGun_GetWeaponObjectHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_SET_POSITION, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), StationaryGun_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetUpdateParameterListQTaskEvent(), StationaryGun_SoundParametersHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(), StationaryGun_AfterLoadHandler);
}

void StationaryGun_Close() {
    StationaryGunModule& m = StationaryGun_t;
    // Resets the module so a later Open starts again from scratch.
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
    m = StationaryGunModule{};
}
