// AI-operated mounted guns: a turret at an attach point of its owner that
// turns towards the first enemy its owner's detector fully sees and fires.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigidmagicobj.h"

struct QReference;
struct WeaponHandler;

constexpr int32_t AISTATIONARYGUN_NAME_SIZE = 32;
// Ticks the gun keeps aiming at a lost target's last direction.
constexpr int32_t AISTATIONARYGUN_HOLD_TICKS = 90;
// From this max gamma (358.2°) up the yaw is not limited.
constexpr double AISTATIONARYGUN_UNLIMITED_GAMMA = 6.251769410604253;
// The gun fires while both errors are below this (5°).
constexpr float AISTATIONARYGUN_FIRE_ANGLE = 0.08726647f;
// The rotation sound plays while an error exceeds this (2°).
constexpr float AISTATIONARYGUN_SOUND_ANGLE = 0.034906585f;

// The gun settings an owner keeps (angles in degrees, speeds in degrees per
// second); the gun works on its own converted copy.
struct AIStationaryGunParams {
    char zBarrelModel[AISTATIONARYGUN_NAME_SIZE];
    float fMaxAlpha;
    float fMinAlpha;
    float fMaxGamma;
    int32_t nAmmo;  // not read: the gun's ammunition is unlimited
    float fAlphaSpeed;
    float fGammaSpeed;
    char zRotationSound[AISTATIONARYGUN_NAME_SIZE];
    char zWeaponID[AISTATIONARYGUN_NAME_SIZE];
    float fBetaSpeed;
    float fAccuracy;  // 0..1
};
static_assert(sizeof(AIStationaryGunParams) == 128);

struct AIStationaryGun {
    RigidMagicObj tMagicObj;
    Real64x3 vAimOrigin;
    Real32x9 mBaseOrientation;
    Real64x3 vPivotPosition;
    Real32x9 mGunOrientation;
    const AIStationaryGunParams* ptOwnerSettings;  // null when the owner answers none
    AIStationaryGunParams tSettings;  // radians and radians per tick
    float fCurrentAlpha;
    float fCurrentGamma;  // within -π..π
    QReference* ptRotationSound;  // weak
    int32_t nHoldCountdown;
    int32_t hasTarget;  // on the previous tick
    int32_t isFired;  // on the previous tick
    float fHeldAlpha;
    float fHeldGamma;
    float fBarrelSpin;
    WeaponHandler* ptWeapon;
    QTask* ptBarrel;
};

inline AIStationaryGun* AIStationaryGun_Get(QTask* task) { return reinterpret_cast<AIStationaryGun*>(task); }

void AIStationaryGun_Open();
void AIStationaryGun_Close();
QTaskType AIStationaryGun_GetQTaskType();
// "AIStationaryGunGetGunParams": the owner sets the context pointer to its settings.
QTaskEvent AIStationaryGun_GetGunParametersEvent();

void AIStationaryGun_GetMuzzlePosition(QTask* gun, Real64x3* out);
void AIStationaryGun_GetGunOrientation(QTask* gun, Real32x9* out);
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* gun);
// Takes the owner's settings into the gun's copy, converted; a second call
// converts from the owner's degrees again.
void AIStationaryGun_UpdateSettings(QTask* gun);
// The clamps of the current angles to the settings' limits.
void AIStationaryGun_LimitRotation(AIStationaryGun* gun);

void* AIStationaryGun_CreateHandler(QTask* gun, void* record);
void* AIStationaryGun_RunHandler(QTask* gun);
void* AIStationaryGun_DeleteHandler(QTask* gun);
void* AIStationaryGun_UpdateInternalDataHandler(QTask* gun, void* context);
