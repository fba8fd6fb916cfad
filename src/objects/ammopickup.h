// Ammunition pickup: a box of rounds of one ammunition type placed in a
// level, taken by walking over it in single player and hidden for good
// afterwards. Network games ignore boxes; the module's "AmmoPickup" event
// also carries the shop's ammunition to a human.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t AMMOPICKUP_NAME_SIZE = 32;
// How far above the picker's position a box can still be taken.
constexpr float AMMOPICKUP_HEIGHT_REACH = 7372.8f;

struct AmmoPickup {
    RigidDynCubeObj tRigid;  // registered as a room interior
    Real64x3 vPosition;  // "Position"
    int32_t iAmmoTypeID;
    char zAmmoID[AMMOPICKUP_NAME_SIZE];  // "ID"
    char zRespawnTime[AMMOPICKUP_NAME_SIZE];  // "Respawn Time"
    int32_t nRespawnTime;
    int32_t nTicksToRespawn;
    int16_t nAmmo;  // "Ammo"
    uint8_t isListed;  // in the shared pickup list
    uint8_t isAvailable;  // can be taken and is drawn
};

inline AmmoPickup* AmmoPickup_Get(QTask* task) { return reinterpret_cast<AmmoPickup*>(task); }

// The context of "AmmoPickup", which hands rounds to a human.
struct AmmoPickupEventData {
    int32_t iAmmoTypeID;
    int32_t nRounds;
    int32_t isForce;  // a dead human takes them only with this set
};

void AmmoPickup_Open();
void AmmoPickup_Close();
QTaskType AmmoPickup_GetQTaskType();
QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent();
