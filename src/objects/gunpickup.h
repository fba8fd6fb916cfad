// Gun pickup: a weapon lying in the world that a human can take, placed in a
// level or dropped; in a network game the server decides every pickup and
// the pickups travel as game items (kind 250).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct WeaponHandler;
struct WeaponType;

constexpr int32_t GUNPICKUP_NAME_SIZE = 32;
constexpr int32_t GUNPICKUP_RQPU_SIZE = 20;
constexpr float GUNPICKUP_C4_DISPLAY_RAISE = 614.4f;
constexpr float GUNPICKUP_TOSS_SPEED = 614.4f;  // 4.5 m/s
constexpr float GUNPICKUP_TOSS_LIFT = 273.06668f;  // 2 m/s
constexpr float GUNPICKUP_MIN_RADIUS = 4096.0f;
constexpr float GUNPICKUP_HEIGHT_REACH = 8192.0f;
constexpr float GUNPICKUP_SERVER_REACH = 20480.0f;
// Fall step, world units per tick.
constexpr float GUNPICKUP_GRAVITY = 44.600887f;
constexpr float GUNPICKUP_FRICTION = 0.008333334f;
constexpr float GUNPICKUP_TERMINAL_SPEED = 1228.8f;
constexpr float GUNPICKUP_REST_HEIGHT = 122.88f;
constexpr float GUNPICKUP_LIFT_HEIGHT = 2048.0f;

struct GunPickup {
    RigidDynCubeObj tRigid;  // registered as a room interior
    int32_t nAmmoInClip;
    int32_t anAmmoForFiretype[2];
    Real64x3 vPosition;  // "Position"; the network position
    Real64x3 tFallPos;
    Real32x3 tVelocity;  // per tick while falling
    Real32x3 vDisplayOffset;  // added to the position in the world
    double vAcceleration;
    int32_t iWeaponID;
    char zWeaponID[GUNPICKUP_NAME_SIZE];  // "ID"
    uint16_t iGameItemID;  // saved as 16 bits; ids above 32767 keep their bits
    char zRespawnTime[GUNPICKUP_NAME_SIZE];  // "Respawn Time"
    int32_t nBombRepositionCounter;
    int32_t nRespawnTime;
    int32_t nTicksToRespawn;
    uint8_t isDelete;
    uint8_t isMoving;
    uint8_t isLanded;
    Real32x3 vGroundNormal;
    int32_t isRequested;  // an "RQPU" is out for it
};

inline GunPickup* GunPickup_Get(QTask* task) { return reinterpret_cast<GunPickup*>(task); }

// The context of "GunPickup", which hands a weapon to a human.
struct GunPickupEventData {
    int32_t nAmmoInClip;
    int32_t anAmmo[2];  // for the pools of fire slots 0 and 1
    int32_t iWeaponID;
    int32_t nUnused;
    int32_t isForce;  // a dead human takes it only with this set
};

void GunPickup_Open();
void GunPickup_Close();
QTaskType GunPickup_GetQTaskType();
QTaskEvent GunPickup_GetGunPickupQTaskEvent();

// A pickup under the level's dynamic task, or null: in a network game a
// pending id whose item exists already, or a full pickup list, refuses it.
QTask* GunPickup_New(const WeaponType* type, const Real64x3* position, const Real32x9* orientation, float toss,
                     int32_t isMoving, int32_t quarter, int32_t clip, const int32_t* ammo);
// The handler's weapon of the type with its clip and, with the flag, the
// handler's pools of its fire slots' ammunition; null without that weapon.
QTask* GunPickup_NewFromWeapon(WeaponHandler* handler, const WeaponType* type, const Real64x3* position,
                               const Real32x9* orientation, float toss, int32_t withAmmo);
// A client's resting copy of the 40 item bytes under the game-item id.
QTask* GunPickup_CreateFromItem(const uint8_t* data, uint16_t id);
// The id the next created pickup registers under (0: a running id).
void GunPickup_SetGameItemID(uint16_t id);

// 1 when a human at the position, of the team, may take the pickup with the
// reach; every refusal is logged.
int32_t GunPickup_IsAbleToPickup(QTask* pickup, const Real64x3* position, float reach, int32_t team);
// Hands the weapon to the human and deletes the pickup at its next run.
void GunPickup_Pickup(QTask* pickup, QTask* human);

int32_t GunPickup_IsLoaded(QTask* pickup);
int32_t GunPickup_GetWeaponID(QTask* pickup);
WeaponType* GunPickup_GetWeaponType(QTask* pickup);
uint16_t GunPickup_GetGameItemID(QTask* pickup);
int32_t GunPickup_IsRequested(QTask* pickup);
void GunPickup_SetRequested(QTask* pickup, int32_t isRequested);
Real64x3* GunPickup_GetPos(QTask* pickup);
// Writes the item's header and its 40 data bytes.
void* GunPickup_GetGameItemDataHandler(QTask* pickup, void* out);

void* GunPickup_CreateHandler(QTask* task, void* context);
void* GunPickup_RunHandler(QTask* task);
void* GunPickup_EnterHandler(QTask* task, void* context);
void* GunPickup_DeleteHandler(QTask* task);
void* GunPickup_UpdateInternalDataHandler(QTask* task, void* context);
void* GunPickup_PickupHandler(QTask* task, void* context);
void* GunPickup_UpdateAttachmentHandler(QTask* task);
void* GunPickup_DeSerializeHandler(QTask* task, void* context);
// One fall step (run only while the pickup moves).
void GunPickup_Fall(QTask* task);
