// Projectile launcher: a fire type that creates one projectile of a named
// projectile type per shot, on the press or on the release.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct AmmoType;
struct QReference;
struct WeaponType;

constexpr int32_t PROJECTILELAUNCHER_TEXTS = 7;

struct ProjectileLauncher {
    QTask tQTask;
    uint8_t isCreateOnRelease;
    int32_t iAmmoType;  // -1: none
    int32_t nRoundsPerMinute;
    float fSpeed;  // m/s
    float fEffectiveRange;  // metres
    float fMaxHoldTime;  // seconds; read by nothing here
    float fExplodeTime;  // seconds
    // 1st fire, 1st fire last, 3rd fire, 3rd fire last, fire, hold and release sounds.
    char azText[PROJECTILELAUNCHER_TEXTS][32];
    int32_t eProjectileType;  // "Projectile QTaskType"
    AmmoType* ptAmmoType;
    int32_t eProjectileInUse;
    QReference* ptProjectileParameters;
};

void ProjectileLauncher_Open();
void ProjectileLauncher_Close();
QTaskType ProjectileLauncher_GetQTaskType();
// The launcher of a weapon's fire slot, or null.
ProjectileLauncher* ProjectileLauncher_GetSlotLauncher(const WeaponType* type, int32_t slot);
// The projectile parameter task of a launcher, or null.
QTask* ProjectileLauncher_GetProjectileParameters(const ProjectileLauncher* launcher);
// Whether the weapon's fire slot makes projectiles of the type: the servers
// number such shots.
int32_t ProjectileLauncher_IsSlotProjectileType(const WeaponType* type, int32_t slot, QTaskType projectile);
