// Thrown grenades: fused physics objects that explode, flash or smoke. The
// server alone simulates them and sends each client "UPGR" updates; clients
// follow on a smoothing spline.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/spline.h"
#include "physics/physicsobj.h"

struct QReference;
struct WeaponType;

constexpr int32_t GRENADE_EXPLOSIONTYPE_NORMAL = 0;
constexpr int32_t GRENADE_EXPLOSIONTYPE_FLASHBANG = 1;
constexpr int32_t GRENADE_EXPLOSIONTYPE_SMOKE = 2;
constexpr int32_t GRENADE_MAX_GRENADES = 255;
constexpr int32_t GRENADE_UPGR_SIZE = 52;
// Milliseconds between two updates of a live grenade.
constexpr int32_t GRENADE_UPDATE_INTERVAL = 150;
// A smoke grenade smokes this many ticks, and lives this many.
constexpr int32_t GRENADE_SMOKE_TICKS = 900;
constexpr int32_t GRENADE_SMOKE_LIFE_TICKS = 1080;

// The per-weapon parameters of a weapon whose projectile is a grenade.
struct GrenadeParameters {
    QTask tQTask;
    int32_t eExplosionType;  // kept; the physics type decides the kind
    float fThrowIdealAngle;  // degrees
    float fThrowGammaExponent;
    float fExplosionDamageFactor;
    float fExplosionRadius;  // metres
    float fExplosionFalloff;  // metres
};

// The grenade data of a physics type whose task type is Grenade.
struct GrenadeTypeData {
    float fValue;  // kept, not used
    int32_t eExplosionType;
};

struct Grenade {
    PhysicsObj tPhysicsObj;
    int32_t nFuse;  // ticks left
    int32_t nSmokeTicks;
    int32_t nLastBounceTick;
    uint8_t isBounceHeard;
    QReference* ptThrower;
    QReference* ptSmoke;
    WeaponType* ptWeaponType;
    Spline tSpline;
    Real64x3 vInterpolatedPosition;
    Real64x3 vTargetPosition;
    Real64x3 vReceivedVelocity;  // world units per second
    int32_t nNetworkID;  // 0..254
    int32_t nLastUpdateTime;  // -1: none received
    int32_t nNextSendTime;
    int32_t nLastForcedSend;
};

inline Grenade* Grenade_Get(QTask* task) { return reinterpret_cast<Grenade*>(task); }

void Grenade_Open();
void Grenade_Close();
QTaskType Grenade_GetQTaskType();
QTaskType GrenadeParameters_GetQTaskType();

// Makes a live grenade under the parent; null when none can be made (no
// grenade physics type for the weapon's model, or 255 alive), with a warning.
QTask* Grenade_New(QTask* parent, int32_t networkID, QTask* thrower, const Real64x3* position,
                   const Real32x9* orientation, const Real32x3* velocity, WeaponType* type, int32_t fuse);
// The next grenade id, 0 to 254 and round again.
int32_t Grenade_GetNextTaskID();
// Applies an "UPGR" (the whole 52-byte message) on a client.
void Grenade_HandleUpdatePacket(const uint8_t* message);
// Writes the grenade's "UPGR" into out (52 bytes).
void Grenade_WriteUpdatePacket(QTask* grenade, int32_t time, const Real32x3* velocity, uint8_t* out);
const GrenadeTypeData* Grenade_GetGrenadeType(const WeaponType* type);
// Whether a shot of the weapon's fire slot makes a grenade: the server numbers
// such shots for every machine.
int32_t Grenade_IsGrenadeSlot(const WeaponType* type, int32_t slot);
// The live grenades.
int32_t Grenade_GetCount();
QTask* Grenade_GetGrenade(int32_t index);
// The throw's power share of an aim: 0 straight down, full above the ideal elevation.
float Grenade_GetThrowPower(const Real32x9* aim, float idealAngle, float gammaExponent);

// Context of the smoke-area event a smoke cloud sends to the humans.
struct GrenadeSmokeArea {
    Real64x3 vCentre;
    float fRadius;
};
QTaskEvent Grenade_GetSmokeAreaQTaskEvent();
// Asks a holder how long it has held a grenade (an int32 answer).
QTaskEvent Grenade_GetGetGrenadeHeldTimeQTaskEvent();
