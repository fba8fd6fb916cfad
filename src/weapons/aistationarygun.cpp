/*
 * Runs an AI-operated turret mounted on an owner task. On creation the gun asks its owner for a
 * settings block through the gun-parameters event and converts a copy of it to radians; each
 * internal-data update rebuilds its separate barrel object. Every run tick it takes the first
 * fully visible target from the owner's detector and turns its yaw and pitch toward it at the set
 * speeds within the limits. It then places the barrel, fires when both angles are close, and plays
 * a rotation sound while turning. The owner must answer both the detection request and the
 * settings event, or the run handler does nothing.
 */
#include "weapons/aistationarygun.h"

#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "level/netgame.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/gunshot.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "world/buildings/sectorobject.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_AISTATIONARYGUN";
constexpr char kDefaultWeapon[] = "WEAPON_ID_M2HB";
constexpr float kDegreesPerHalfTurn = 180.0f;
constexpr float kTicksPerSecond = 30.0f;

struct AIStationaryGunModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eBarrelType = QTASK_TYPE_UNDEFINED;  // an interior object that never blocks sight
    // Created lazily by AIStationaryGun_GetGunParametersEvent, so it stays null until first asked
    // for.
    QTaskEvent eGetGunParams = QTASK_EVENT_NULL;
};
AIStationaryGunModule AIStationaryGun_t;

float MoveTowards(float current, float wanted, float step) {
    if (current < wanted) return current + step < wanted ? current + step : wanted;
    return current - step > wanted ? current - step : wanted;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A finite number, else 0: settings come from level files.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Asks the owner for its detector through the get-detection event. An owner that answers nothing
// leaves the request null, so the result is null, as it is for a missing owner.
AIDetection* DetectorOf(QTask* owner) {
    if (!owner) return nullptr;
    AIDetectionRequest request{nullptr, nullptr};
    QTask_TriggerQTaskEvent(owner, AIDetection_GetGetAIDetectionEvent(), &request);
    return request.ptDetection;
}

// Where the gun aims at the target: a detectable target's middle sample
// point, anything else's position.
Real64x3 AimPoint(QTask* target) {
    AIDetectionInfo info{};
    const QTaskEvent event = AIDetection_GetGetDetectionInfoQTaskEvent();
    // The event is triggered only when the target's type has a context handler for it, so targets
    // without detection info fall back to their position.
    if (event != QTASK_EVENT_NULL && QTask_GetHandler(event, target->nType).pfContext) {
        QTask_TriggerQTaskEvent(target, event, &info);
        return info.vCentre;
    }
    return QObj_Get(target)->vPosition;
}

// Returns the first list item that is fully visible and whose reference still resolves to a live
// task; partly seen and vanished targets are skipped.
QTask* FirstVisibleTarget(AIDetection* detector) {
    for (AIDetectionListItem* item = AIDetection_GetFirstListItem(detector); item;
         item = AIDetection_GetNextListItem(detector, item)) {
        if (!AIDetection_IsFullVisible(item)) continue;
        if (QTask* target = QReference_GetQTask(item->ptTarget)) return target;
    }
    return nullptr;
}

bool IsNetworkClient() { return GameState_GetGameMode() == 1 && NetGame_GetLocalNetworkID() != 0; }

// Deletes a still-live sound task, then always drops the reference, even a stale one, so the next
// PlayRotationSound starts fresh.
void StopRotationSound(AIStationaryGun* g) {
    if (QTask* sound = QReference_GetQTask(g->ptRotationSound)) QTask_Delete(sound);
    if (g->ptRotationSound) QTask_DeleteQTaskRef(g->ptRotationSound);
    g->ptRotationSound = nullptr;
}

// Creates a sound only when none is alive and a sound name is set, dropping a stale reference
// first. A live sound is repositioned at vAimOrigin on every call.
void PlayRotationSound(QTask* gun, AIStationaryGun* g) {
    QTask* sound = QReference_GetQTask(g->ptRotationSound);
    if (!sound && g->tSettings.zRotationSound[0]) {
        if (g->ptRotationSound) QTask_DeleteQTaskRef(g->ptRotationSound);
        g->ptRotationSound = nullptr;
        sound = SoundSys_NewSoundFn(gun, g->tSettings.zRotationSound);
        if (sound) g->ptRotationSound = QTask_NewQTaskRef(sound);
    }
    if (sound) SoundSys_SetSoundPosition(sound, &g->vAimOrigin);
}

// Multiplies and re-orthonormalises past 1000 products (Real32x9_Multiply).
void Turned(Real32x9* out, const Real32x9* base, float alpha, float gamma) {
    Real32x9 rotation;
    Real32x9_Create(&rotation, alpha, 0.0f, gamma);
    Real32x9_Multiply(out, base, &rotation);
}

// Yaw alone turns the gun model, while the barrel gets yaw and pitch; the pivot is the gun's magic
// vertex 0. Without a barrel the function returns first, so mGunOrientation and vPivotPosition
// keep their earlier values.
void AIStationaryGun_SetGunPosAndOrientation(QTask* gun) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    if (!g->ptBarrel) return;
    Turned(&ModelObj_Get(gun)->mOrientation, &g->mBaseOrientation, 0.0f, g->fCurrentGamma);
    Turned(&g->mGunOrientation, &g->mBaseOrientation, g->fCurrentAlpha, g->fCurrentGamma);
    GameFunctions_GetMagicVertex(&g->vPivotPosition, gun, 0);
    RigidSetPositionRequest place{g->vPivotPosition, g->mGunOrientation};
    QTask_TriggerQTaskEvent(g->ptBarrel, QTASK_EVENT_SET_POSITION, &place);
}

// The barrel: an interior object of its room under the gun, showing the
// settings' barrel model; a model that does not exist leaves the gun bare.
void MakeBarrel(QTask* gun) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    // A previous barrel is unregistered from its room and deleted first, so repeated internal-data
    // updates do not leave extra barrels behind.
    if (g->ptBarrel) {
        SectorObject_RemoveInteriorDynCubeObj(g->ptBarrel);
        QTask_Delete(g->ptBarrel);
        g->ptBarrel = nullptr;
    }
    g->ptBarrel = StationaryGun_NewBarrel(gun, AIStationaryGun_t.eBarrelType, g->tSettings.zBarrelModel,
                                          &g->vPivotPosition, &g->mGunOrientation);
    if (!g->ptBarrel) return;
    // Only a barrel placed in a world is registered as an interior object.
    if (World* world = ModelObj_Get(g->ptBarrel)->ptWorld)
        SectorObject_RegisterInteriorDynCubeObj(world, g->ptBarrel, &g->vPivotPosition);
    // Places the new barrel at the current angles at once.
    AIStationaryGun_SetGunPosAndOrientation(gun);
}

// Sounds of the gun (its rotation) play at the pivot, turned with the gun.
void* AIStationaryGun_SoundParametersHandler(QTask* gun, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    request->pvOrigin = &g->vPivotPosition;
    request->ptOrientation = &g->mGunOrientation;
    request->ptChannels = nullptr;
    return nullptr;
}

// After a load, the barrel's interior entry is moved to the barrel's loaded position. Nothing
// happens without a barrel or a world.
void* AIStationaryGun_AfterLoadHandler(QTask* gun) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    if (!g->ptBarrel) return nullptr;
    if (World* world = ModelObj_Get(g->ptBarrel)->ptWorld)
        SectorObject_MoveInteriorDynCubeObj(world, g->ptBarrel, &QObj_Get(g->ptBarrel)->vPosition);
    return nullptr;
}

// The weapon asks its parent for these parameters: shots leave from the muzzle along the gun's
// yaw-and-pitch orientation.
void* AIStationaryGun_GetParentParametersHandler(QTask* gun, void* context) {
    auto* p = static_cast<WeaponParentParameters*>(context);
    AIStationaryGun_GetMuzzlePosition(gun, &p->vPosition);
    p->tOrientation = AIStationaryGun_Get(gun)->mGunOrientation;
    return nullptr;
}

// Reports the size of the owner-side settings block, which the header asserts is 128 bytes.
void* AIStationaryGun_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(AIStationaryGunParams));
    return nullptr;
}

// Linked to both the gun and the barrel types in AIStationaryGun_Open, so neither ever blocks a
// line of sight.
void* AIStationaryGun_AILineOfSightHandler(QTask*, void* context) {
    static_cast<AIDetectionLineOfSightFilter*>(context)->isBlocking = 0;
    return nullptr;
}

}  // namespace

QTaskType AIStationaryGun_GetQTaskType() { return AIStationaryGun_t.eQTaskType; }

// Made on the base task type so that any owner type, such as the holder, can link a handler. It is
// created once, on the first call, and deleted in AIStationaryGun_Close.
QTaskEvent AIStationaryGun_GetGunParametersEvent() {
    if (AIStationaryGun_t.eGetGunParams == QTASK_EVENT_NULL)
        AIStationaryGun_t.eGetGunParams = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "AIStationaryGunGetGunParams");
    return AIStationaryGun_t.eGetGunParams;
}

// Magic vertex 2 of the barrel is the muzzle; without a barrel the pivot position is returned.
void AIStationaryGun_GetMuzzlePosition(QTask* gun, Real64x3* out) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    if (g->ptBarrel)
        GameFunctions_GetMagicVertex(out, g->ptBarrel, 2);
    else
        *out = g->vPivotPosition;
}

void AIStationaryGun_GetGunOrientation(QTask* gun, Real32x9* out) { *out = AIStationaryGun_Get(gun)->mGunOrientation; }

WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* gun) { return gun ? AIStationaryGun_Get(gun)->ptWeapon : nullptr; }

// The owner's block stays in degrees: converting a copy keeps a second update
// from converting twice.
void AIStationaryGun_UpdateSettings(QTask* gun) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    if (!g->ptOwnerSettings) return;
    AIStationaryGunParams& s = g->tSettings;
    s = *g->ptOwnerSettings;
    // The last byte of each name is forced to 0 so a name from the owner always ends within its
    // buffer.
    s.zBarrelModel[AISTATIONARYGUN_NAME_SIZE - 1] = 0;
    s.zRotationSound[AISTATIONARYGUN_NAME_SIZE - 1] = 0;
    s.zWeaponID[AISTATIONARYGUN_NAME_SIZE - 1] = 0;
    // Non-finite accuracy becomes 0, then the value is held in 0..1, so 1.5 becomes 1.
    s.fAccuracy = Clamp(Finite(s.fAccuracy), 0.0f, 1.0f);
    // Divided, not multiplied by reciprocals, which round differently.
    for (float* angle : {&s.fMaxAlpha, &s.fMinAlpha, &s.fMaxGamma})
        *angle = Finite(*angle) * REAL32_PI / kDegreesPerHalfTurn;
    // Limit angles become radians, so 90 gives about 1.5708. Speeds in degrees per second become
    // radians per tick, so 360 gives 360·π/180/30 ≈ 0.209.
    for (float* speed : {&s.fAlphaSpeed, &s.fGammaSpeed, &s.fBetaSpeed})
        *speed = Finite(*speed) * REAL32_PI / kDegreesPerHalfTurn / kTicksPerSecond;
    // CreateHandler calls this after Weapon_New, so the accuracy reaches the weapon.
    if (g->ptWeapon) Weapon_SetWeaponHitProbability(g->ptWeapon, s.fAccuracy);
}

// Pitch is always clamped to min..max. Yaw is held to ±fMaxGamma only below the unlimited
// threshold, so a 90° maximum gives ±1.5708 radians.
void AIStationaryGun_LimitRotation(AIStationaryGun* g) {
    const AIStationaryGunParams& s = g->tSettings;
    g->fCurrentAlpha = Clamp(g->fCurrentAlpha, s.fMinAlpha, s.fMaxAlpha);
    if (s.fMaxGamma < AISTATIONARYGUN_UNLIMITED_GAMMA)
        g->fCurrentGamma = Clamp(g->fCurrentGamma, -s.fMaxGamma, s.fMaxGamma);
}

void* AIStationaryGun_CreateHandler(QTask* gun, void* context) {
    // The base create handler runs before the owner is read or any gun field is set.
    QTask_TriggerBaseHandler(gun, AIStationaryGun_t.eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    QTask* owner = g->tMagicObj.ptOwner;
    AIStationaryGunParams* settings = nullptr;
    // An owner that does not answer leaves settings null. ptOwnerSettings then stays null and the
    // run handler does nothing.
    if (owner) QTask_TriggerQTaskEvent(owner, AIStationaryGun_GetGunParametersEvent(), &settings);
    g->ptOwnerSettings = settings;
    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Without a create record, the aim origin is the task's current position and the base
    // orientation is the identity.
    g->vAimOrigin = record ? record->vPosition : QObj_Get(gun)->vPosition;
    g->mBaseOrientation = record ? record->mOrientation : identity;
    g->fCurrentAlpha = g->fCurrentGamma = 0.0f;
    // The weapon is tagged with the owner's level task ID, or -1 when there is no owner.
    g->ptWeapon = Weapon_New(gun, owner ? Level_GetLevelQTaskIDFromQTask(owner) : -1);
    if (QTask* shot = Weapon_GetGunShotQTask(g->ptWeapon)) {
        auto* s = reinterpret_cast<GunShot*>(shot);
        // Its shots skip terrain and ignore the owner, so the gun does not hit its own holder.
        GunShot_SetFlags(s, GunShot_GetFlags(s) | GUNSHOT_NO_TERRAIN);
        GunShot_SetIgnoreQTask(s, owner);
    }
    // Must follow Weapon_New so the accuracy reaches the weapon, and must precede the weapon-type
    // choice, which reads the converted tSettings.zWeaponID.
    AIStationaryGun_UpdateSettings(gun);
    // The settings' weapon ID is used only when the owner gave settings and the ID is not empty;
    // otherwise the default weapon is used.
    Weapon_EnableWeaponType(g->ptWeapon, settings && g->tSettings.zWeaponID[0] ? g->tSettings.zWeaponID : kDefaultWeapon,
                            1);
    Weapon_SetUnlimitedAmmoStatus(g->ptWeapon, 1);
    // A placed owner gives the pivot its position, and a model owner gives the gun its
    // orientation; otherwise the aim origin and the base orientation are used.
    const bool isPlaced = owner && QTask_IsQTaskTypeDerived(owner->nType, QObj_GetQTaskType());
    g->vPivotPosition = isPlaced ? QObj_Get(owner)->vPosition : g->vAimOrigin;
    const bool isModel = owner && QTask_IsQTaskTypeDerived(owner->nType, ModelObj_GetQTaskType());
    g->mGunOrientation = isModel ? ModelObj_Get(owner)->mOrientation : g->mBaseOrientation;
    g->ptRotationSound = nullptr;
    g->nHoldCountdown = 0;
    g->hasTarget = g->isFired = 0;
    g->fHeldAlpha = g->fHeldGamma = 0.0f;
    g->fBarrelSpin = 0.0f;
    // The barrel is made later, by the internal-data update.
    g->ptBarrel = nullptr;
    return nullptr;
}

// Settings come first because MakeBarrel reads the converted barrel model name.
void* AIStationaryGun_UpdateInternalDataHandler(QTask* gun, void*) {
    AIStationaryGun_UpdateSettings(gun);
    MakeBarrel(gun);
    return nullptr;
}

void* AIStationaryGun_RunHandler(QTask* gun) {
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    AIDetection* detector = DetectorOf(g->tMagicObj.ptOwner);
    // Returns at once without a detector from the owner, owner settings or a weapon. After that,
    // the weapon's team follows the detector's team each tick.
    if (!detector || !g->ptOwnerSettings || !g->ptWeapon) return nullptr;
    const AIStationaryGunParams& s = g->tSettings;
    Weapon_SetTeam(g->ptWeapon, detector->eTeam);

    // The wanted angles, in the rest frame of the attach point.
    QTask* target = FirstVisibleTarget(detector);
    float a = 0.0f;
    float gamma = 0.0f;
    if (target) {
        const Real64x3 aim = AimPoint(target);
        const Real64x3 d = {aim.x - g->vAimOrigin.x, aim.y - g->vAimOrigin.y, aim.z - g->vAimOrigin.z};
        Real64x3 v;
        // The direction is turned into the base frame by the transposed base orientation.
        Real32x9_MulTransposedReal64x3(&v, &g->mBaseOrientation, &d);
        gamma = GameFunctions_CalcGamma(&v);
        const double length = Real64x3_Len(&v);
        // Pitch is the arcsine of the vertical share: v = (3, 0, 4) has length 5 and pitch
        // asin(0.8) ≈ 0.927. A direction shorter than 0.1 gives 0, and the clamp keeps rounding
        // beyond ±1 out of asin.
        a = length > 0.1 ? static_cast<float>(std::asin(Clamp(static_cast<float>(v.z / length), -1.0f, 1.0f))) : 0.0f;
    }

    // A lost target keeps the gun on its last direction for a while.
    if (g->hasTarget && !target) g->nHoldCountdown = AISTATIONARYGUN_HOLD_TICKS;
    // A seen target cancels any countdown. On the tick a target is lost, the countdown starts at
    // AISTATIONARYGUN_HOLD_TICKS and is decremented at once.
    if (target) g->nHoldCountdown = 0;
    // While counting, the held angles replace the wanted ones. Otherwise the wanted angles are
    // stored as held; with no target they are 0, so the gun turns back to rest.
    if (g->nHoldCountdown != 0) {
        a = g->fHeldAlpha;
        gamma = g->fHeldGamma;
        --g->nHoldCountdown;
    } else {
        g->fHeldAlpha = a;
        g->fHeldGamma = gamma;
    }

    // Unlimited yaw: the short way round, through the back.
    if (s.fMaxGamma > REAL32_2PI) {
        // With unlimited yaw, the wanted yaw is moved by a full turn to stay within π of the
        // current one. Current 3.0 and wanted -3.0 differ by -6.0, so wanted becomes about 3.283
        // and the gun turns 0.283 instead of 6.0.
        if (gamma - g->fCurrentGamma < -REAL32_PI)
            gamma += REAL32_2PI;
        else if (gamma - g->fCurrentGamma > REAL32_PI)
            gamma -= REAL32_2PI;
    }
    g->fCurrentAlpha = MoveTowards(g->fCurrentAlpha, a, s.fAlphaSpeed);
    g->fCurrentGamma = MoveTowards(g->fCurrentGamma, gamma, s.fGammaSpeed);
    // After the step the yaw is wrapped back into -π..π, so 3.2 becomes about -3.083.
    if (g->fCurrentGamma > REAL32_PI)
        g->fCurrentGamma -= REAL32_2PI;
    else if (g->fCurrentGamma < -REAL32_PI)
        g->fCurrentGamma += REAL32_2PI;
    // The limits apply before the gun and the barrel are placed.
    AIStationaryGun_LimitRotation(g);
    AIStationaryGun_SetGunPosAndOrientation(gun);

    // Only the server pulls the trigger; its shots reach the clients as
    // weapon messages.
    int32_t isFiring = 0;
    if (target) {
        // Both angles must be within 5° of the wanted ones. The comparison uses the wanted angles
        // before they are clamped, so a target more than 5° beyond the limits is not fired at.
        isFiring = std::fabs(g->fCurrentAlpha - a) < AISTATIONARYGUN_FIRE_ANGLE &&
                   std::fabs(g->fCurrentGamma - gamma) < AISTATIONARYGUN_FIRE_ANGLE;
        if (IsNetworkClient()) isFiring = 0;
        // An empty weapon reloads instead of firing on that tick.
        if (Weapon_GetStatus(g->ptWeapon) == WEAPON_STATUS_EMPTY)
            Weapon_Reload(g->ptWeapon);
        else if (isFiring)
            Weapon_Fire(g->ptWeapon, 0);
        // The barrel spin grows by the beta speed on each firing tick.
        if (isFiring) g->fBarrelSpin += s.fBetaSpeed;
    }
    // Fire is released on the tick firing stops, and whenever the weapon reports
    // WEAPON_STATUS_SUCCESSION.
    if ((g->isFired && !isFiring) || Weapon_GetStatus(g->ptWeapon) == WEAPON_STATUS_SUCCESSION)
        Weapon_ReleaseFire(g->ptWeapon, 0);

    // The rotation sound plays while the gun still turns towards its aim.
    a = Clamp(a, s.fMinAlpha, s.fMaxAlpha);
    // Clamping the wanted angles first lets the sound stop once the gun rests at a limit, even
    // though the target lies beyond it.
    gamma = Clamp(gamma, -s.fMaxGamma, s.fMaxGamma);
    if (std::fabs(g->fCurrentAlpha - a) > AISTATIONARYGUN_SOUND_ANGLE ||
        std::fabs(g->fCurrentGamma - gamma) > AISTATIONARYGUN_SOUND_ANGLE)
        PlayRotationSound(gun, g);
    else
        StopRotationSound(g);

    // hasTarget and isFired keep this tick's state for the next tick's lost-target and release
    // checks; the children run last.
    Weapon_UpdateStatus(g->ptWeapon);
    g->hasTarget = target ? 1 : 0;
    g->isFired = isFiring;
    QTask_TriggerQTaskEventChildrenNoContext(gun, QTASK_EVENT_RUN);
    return nullptr;
}

// The rotation sound is stopped before the base delete runs.
void* AIStationaryGun_DeleteHandler(QTask* gun) {
    StopRotationSound(AIStationaryGun_Get(gun));
    return QTask_TriggerBaseHandlerNoContext(gun, AIStationaryGun_t.eQTaskType, QTASK_EVENT_DELETE);
}

// The gun type derives from the rigid magic object. The script constant and the task-type enum
// entry let level data name it.
void AIStationaryGun_Open() {
    AIStationaryGunModule& m = AIStationaryGun_t;
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("AIStationaryGun", sizeof(AIStationaryGun), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AIStationaryGun_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AIStationaryGun_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AIStationaryGun_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AIStationaryGun_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  AIStationaryGun_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), AIStationaryGun_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, Weapon_GetGetParentParametersQTaskEvent(),
                                  AIStationaryGun_GetParentParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  AIStationaryGun_SoundParametersHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           AIStationaryGun_AfterLoadHandler);
    Script_RegisterConst(kTypeConstant, type);
    if (ParameterEnumList* types = MagicObjConfig_GetTaskTypeEnumList()) ParameterEnumList_AddItem(types, kTypeConstant);
    // The barrel is part of the turret: the turret's eye sits at its muzzle,
    // so it must not hide what the turret looks at.
    m.eBarrelType = QTask_NewQTaskType("AIStationaryGunBarrel", sizeof(RigidDynCubeObj),
                                       SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eBarrelType, AIDetection_GetLineOfSightQTaskEvent(),
                                  AIStationaryGun_AILineOfSightHandler);
}

// Removes only what Open made, then resets the module so Open can run again.
void AIStationaryGun_Close() {
    AIStationaryGunModule& m = AIStationaryGun_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eGetGunParams != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eGetGunParams);
    if (m.eBarrelType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eBarrelType);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = AIStationaryGunModule{};
}
