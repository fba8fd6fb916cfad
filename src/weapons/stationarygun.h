// Mounted gun: a machine gun on a mount that any human takes over from
// behind; the turn and pitch inputs swing its barrel within the mount's limits.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct ParameterList;
struct WeaponHandler;

constexpr uint32_t STATIONARYGUN_PITCH_LIMITED = 0x1;
constexpr uint32_t STATIONARYGUN_YAW_LIMITED = 0x2;

struct StationaryGun {
    RigidDynCubeObj tRigid;
    QTask* ptBarrel;  // owned child showing the weapon's fixed model, or none
    Real64x3 vPosition;  // "Position"
    Real32x9 mOrientation;  // "Orientation"
    Real64x3 vPivot;
    Real32x9 mBarrelOrientation;
    char zHolderModel[32];
    char zWeaponID[32];
    float fMaxUpAngle;  // degrees
    float fMaxDownAngle;
    float fMaxSidewaysAngle;
    int32_t nAmmo;  // -1 unlimited
    float fTargetPrecision;  // degrees
    float fPrecision;
    float fKickDamping;
    float fAlphaKick, fGammaKick;  // radians
    float fAppliedAlphaKick, fAppliedGammaKick;
    float fPitch, fYaw;  // as steered, radians
    float fFinalPitch, fFinalYaw;
    QTask* ptOperator;
    int32_t nLastRunTick;
    uint32_t nLimitFlags;
    uint8_t isActivated;
    WeaponHandler* ptWeapon;
};

inline StationaryGun* StationaryGun_Get(QTask* task) { return reinterpret_cast<StationaryGun*>(task); }

void StationaryGun_Open();
void StationaryGun_Close();
QTaskType StationaryGun_GetQTaskType();
ParameterList* StationaryGun_GetParameterList();

void StationaryGun_GetActivatePosAndOrientation(QTask* gun, Real64x3* position, Real32x9* orientation);
void StationaryGun_GetGunPosAndOrientation(QTask* gun, Real64x3* position, Real32x9* orientation);
void StationaryGun_Deactivate(QTask* gun);
void StationaryGun_Pause(QTask* gun);
void StationaryGun_Unpause(QTask* gun, QTask* human);
int32_t StationaryGun_IsActivated(QTask* gun);
WeaponHandler* StationaryGun_GetWeaponHandler(QTask* gun);

// A barrel of the model under the gun, with the gun's world, draw queue and
// visibility, at the pivot; null when the model does not exist.
QTask* StationaryGun_NewBarrel(QTask* gun, QTaskType type, const char* model, const Real64x3* position,
                               const Real32x9* orientation);
// Clamps the steered pitch and yaw to the mount's limits, setting the flags.
void StationaryGun_LimitRotation(StationaryGun* g);
void StationaryGun_PositionWeapon(QTask* gun);

void* StationaryGun_CreateHandler(QTask* gun, void* record);
void* StationaryGun_RunHandler(QTask* gun);
void* StationaryGun_DeleteHandler(QTask* gun);
void* StationaryGun_UpdateInternalDataHandler(QTask* gun, void* context);
