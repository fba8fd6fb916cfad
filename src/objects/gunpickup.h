// Gun pickup.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// STAND-IN: the pickup's record; the gun pickup type's own record replaces it.
// Only what the game-item registry reads and sets is kept.
struct GunPickup {
    QTask tQTask;
    uint16_t nGameItemID;
    int32_t nWeaponType;
    int32_t nRounds;
    int32_t anAmmo[2];
    double avPosition[3];
};

QTaskType GunPickup_GetQTaskType();
// Creates an upright pickup from 40 bytes of item data (weapon type, rounds,
// two ammunition counts, position as three reals) under the game-item id, in
// the level's dynamic task; none without one.
QTask* GunPickup_CreateFromItem(const uint8_t* data, uint16_t id);
// The id the next created pickup registers under (0: a running id).
void GunPickup_SetGameItemID(uint16_t id);
uint16_t GunPickup_GetGameItemID(QTask* pickup);

void GunPickup_SetRequested(QTask* pickup, int32_t isRequested);
// 1 when a body of the team at the position may take the pickup within reach.
int32_t GunPickup_IsAbleToPickup(QTask* pickup, const Real64x3* position, double reach, int32_t team);
int32_t GunPickup_GetWeaponType(QTask* pickup);
// Whether the pickup still holds rounds.
int32_t GunPickup_IsLoaded(QTask* pickup);
// The event a body answers by taking the weapon of the request.
QTaskEvent GunPickup_GetGunPickupQTaskEvent();
// STAND-IN: the gun pickup's request record replaces this one.
struct GunPickupRequest {
    int32_t nWeaponType;
    int32_t nCount;
    int32_t nRounds;  // in the clip
    int32_t nAmmo;
    int32_t isNetwork;
};
// The body takes the pickup.
void GunPickup_Pickup(QTask* pickup, QTask* body);
// A pickup of the weapon type in the level's dynamic task, at the position
// with the orientation angles; none without a level.
QTask* GunPickup_New(int32_t weaponType, const Real64x3* position, const float* angles, int32_t rounds, int32_t flag,
                     int32_t flag2, int32_t ammo0, int32_t ammo1);

void GunPickup_Open();
void GunPickup_Close();

struct WeaponHandler;
struct WeaponType;
#include "foundation/real.h"
// A pickup holding the weapon of the inventory (its clip and ammunition) at
// the position, with the orientation angles and the yaw; none when it cannot be made.
QTask* GunPickup_NewFromWeapon(WeaponHandler* inventory, const WeaponType* type, const Real64x3* position,
                               const float* angles, float yaw);
