// Missiles: vehicles launched with a position, an orientation and a speed.
// A guidance step chosen by the missile's type sets the wanted pitch and yaw,
// the movement step turns the body and pushes it while fuel lasts; a smoke
// trail and an engine sound follow it. The first contact explodes it; one with
// no ground within 1000 m below at a check tick is deleted.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "vehicles/vehicle.h"

struct GameSpriteItem;
struct QReference;
struct WeaponType;

constexpr int32_t MISSILE_SMOKE_NONE = 0;
constexpr int32_t MISSILE_SMOKE_NORMAL = 1;
constexpr int32_t MISSILE_TYPE_MISSILE_DIRECT = 0;
constexpr int32_t MISSILE_TYPE_HIND_HELICOPTER = 1;
constexpr int32_t MISSILE_TYPE_MISSILE_BALLISTIC = 2;
constexpr int32_t MISSILE_TYPE_MISSILE_ANTITANK = 3;
constexpr int32_t MISSILE_TYPE_MISSILE_KEYBOARD = 4;
constexpr int32_t MISSILE_TYPE_BOMB = 5;
constexpr int32_t MISSILE_MODEL_SIZE = 16;
constexpr int32_t MISSILE_SOUND_SIZE = 16;
constexpr int32_t MISSILE_SPRITE_SIZE = 256;
// Arguments the missile reads after the vehicle block.
constexpr int32_t MISSILE_TYPE_ARGS = 11;
// Particles one trail holds.
constexpr int32_t MISSILE_SMOKE_CAPACITY = 2000;
// The ground check runs on level ticks whose low five bits are 0.
constexpr int32_t MISSILE_GROUND_CHECK_MASK = 31;
// How far below the missile the ground check looks: 1000 m.
constexpr double MISSILE_GROUND_DROP = -4096000.0;

struct MissileSmoke {
    QReference* ptSystem;
    Real32x3 vColour;
    int32_t nEmitCounter;
    float fRange;
    float fInterval;  // ticks
    float fStartSize;  // units
    float fUnused;
    float fLifeTime;  // seconds
};

struct Missile {
    Vehicle tVehicle;
    Wing atWing[VEHICLE_MAX_WINGS];
    Real64x3 vTarget;
    Real64x3 vLaunchOffset;
    QReference* ptShooter;
    QReference* ptSecond;
    QReference* ptTargetQTask;
    float fFuel;
    MissileSmoke tSmoke;
    QReference* ptSound;
    // Handed unchanged to the explosion: the weapon type it names.
    WeaponType* ptExplosionValue;
};

// The missile's block of a physics type: the vehicle block, then its own.
struct MissileTypeBlock {
    VehicleTypeBlock tVehicle;
    int32_t eSmoke;
    int32_t eMissileType;
    float fFuel;
    float fFuelUse;  // per tick
    float fUnused;
    float fSmokeStartSize;  // units
    float fSmokeEndSize;
    float fSmokeInterval;  // ticks
    float fSmokeLifeTime;  // seconds
    GameSpriteItem* ptSmokeSprite;
    char zSound[MISSILE_SOUND_SIZE];
};

// The per-weapon settings of a missile launcher.
struct MissileParameters {
    QTask tQTask;
    char zModel[MISSILE_MODEL_SIZE];
    int32_t anUnused[2];
};

// Controls of the vehicle record as the missile uses them.
enum MissileControl : int32_t { MISSILE_THRUST = 0, MISSILE_ALPHA = 1, MISSILE_BETA = 2, MISSILE_GAMMA = 3 };

inline Missile* Missile_Get(QTask* task) { return reinterpret_cast<Missile*>(task); }

void Missile_Open();
void Missile_Close();
QTaskType Missile_GetQTaskType();
QTaskType MissileParameters_GetQTaskType();

// Speed in metres per second; target position and task may be null. A model
// that is missing or has no missile physics type launches nothing (null),
// warning once per model name.
QTask* Missile_New(QTask* parent, QTask* shooter, QTask* second, const Real64x3* position,
                   const Real32x9* orientation, float speed, const Real64x3* targetPosition, QTask* targetQTask,
                   const char* model, WeaponType* explosionValue);
// Deletes every trail system still alive and empties the list.
void Missile_DeleteAllSmoke();
// The module's random state, which the trail and the tumbling draw from.
Random* Missile_GetRandomState();
// Trail systems the list refers to (live or gone).
int32_t Missile_GetSmokeCount();

// Guidance: each sets the ideal pitch and yaw controls.
void Missile_MoveTowardsTarget(QTask* missile, const Real64x3* point);
void Missile_MoveDirectCB(QTask* missile);
void Missile_MoveKeyboardCB(QTask* missile);
void Missile_MoveHindCB(QTask* missile);
void Missile_MoveBallisticCB(QTask* missile, const Real64x3* target);
void Missile_MoveAntiTankCB(QTask* missile, const Real64x3* target);
// The movement step of one tick.
void Missile_Move(QTask* missile);
void Missile_InitWings(QTask* missile);
void Missile_InitSmoke(QTask* missile);
void Missile_AddSmoke(QTask* missile);
void Missile_InitSound(QTask* missile);
void Missile_UpdateSound(QTask* missile);

// Handlers.
void* Missile_CreateHandler(QTask* missile, void* context);
void* Missile_RunHandler(QTask* missile);
void* Missile_DeleteHandler(QTask* missile);
void* Missile_UpdateInternalDataHandler(QTask* missile, void* context);
void* Missile_ParsePhysicsObjTypeHandler(QTask* missile, void* context);
void* Missile_GetGetPhysicsObjTypeSizeHandler(QTask* missile, void* context);
void* Missile_PhysicsObjTypeDeleteHandler(QTask* missile, void* context);
void* Missile_WeaponCollisionEvaluateHandler(QTask* missile, void* context);
void* Missile_CollisionEvalEvent(QTask* missile, void* context);
void* Missile_CreateWeaponTypeParametersHandler(QTask* task, void* context);
void* Missile_CreateProjectileHandler(QTask* task, void* context);
void* Missile_DeSerializeDoneHandler(QTask* missile, void* context);
void* Missile_GetParameterListHandler(QTask* missile, void* context);
