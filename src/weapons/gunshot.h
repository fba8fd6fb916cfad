// Hit-scan bullets: each weapon handler's GunShot task queues the bullets its
// gun fires in a tick and traces them together once the handler has run.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

#include "world/worldquery.h"

struct AmmoType;
struct QReference;
struct WeaponHandler;
struct WeaponType;

constexpr int32_t GUNSHOT_MAX_PENDING = 15;
constexpr int32_t GUNSHOT_MAX_PENETRATIONS = 50;
// Option bits.
constexpr uint32_t GUNSHOT_CLAMP_RANGE = 1;
constexpr uint32_t GUNSHOT_NO_TERRAIN = 2;
constexpr uint32_t GUNSHOT_BULLET_DROP = 4;
// A listener hears a bullet that passes this close: 2 m.
constexpr double GUNSHOT_HEARING_DISTANCE = 8192.0;

// One pending bullet.
struct GunShotInstantItem {
    int32_t isInUse;
    WeaponType* ptWeaponType;
    AmmoType* ptAmmoType;  // null: none
    Real64x3 vStart;  // world units
    Real32x3 vDirection;  // unit vector
    float fLength;  // world units
    float fDamageFactor;
    float fPenetration;
    // The session time of the fire message that made the bullet (0: fired
    // here): the humans stand where they stood then while it is traced.
    int32_t nFireTimeStamp;
};

struct GunShot {
    QTask tQTask;
    int32_t isSelfDestruct;
    QReference* ptOwner;  // the weapon handler
    QReference* ptIgnore;  // whose hits are filtered, normally the operator
    int32_t nMaxPenetrations;
    float fRangeLimit;  // metres
    int32_t nPending;
    int32_t nTracerCountdown;
    uint32_t bFlags;
    GunShotInstantItem* aptOrder[GUNSHOT_MAX_PENDING];
    GunShotInstantItem atItem[GUNSHOT_MAX_PENDING];
};

// The projectile parameters a gun gets for bullets, from its tag items
// "Damage Factor" and "Penetration Power".
struct GunShotParameters {
    QTask tQTask;
    float fDamageFactor;
    float fPenetrationPower;
};

// The context of "HumanEvaluateGunShot", sent to every human before the
// pending bullets are traced.
struct GunShotEvaluation {
    GunShot* ptGunShot;
    QReference* ptOwner;  // the weapon handler
    QReference* ptIgnore;
};

// One surface a bullet met: what its impact effect is made from.
struct BulletImpactRecord {
    int16_t eEffectType;  // 0: none
    void* pEffectParameters;
    TraceLinesResult tHit;
    Real32x3 vDirection;  // the ricochet at an entry face, the bullet's at an exit
    float fPenetration;  // what was left after the surface
    int32_t isWentThrough;
};

void GunShot_Open();
void GunShot_Close();
QTaskType GunShot_GetQTaskType();

QTaskType GunShotParameters_GetQTaskType();

GunShot* GunShot_New(QTask* parent, WeaponHandler* owner);
// With bullets pending the task deletes itself once they are traced; without,
// at once.
void GunShot_SetSelfDestruct(GunShot* shot, int32_t flag);
void GunShot_SetIgnoreQTask(GunShot* shot, QTask* ignore);
uint32_t GunShot_GetFlags(const GunShot* shot);
void GunShot_SetFlags(GunShot* shot, uint32_t flags);
void GunShot_SetRangeLimit(GunShot* shot, float metres);
// At most GUNSHOT_MAX_PENETRATIONS.
void GunShot_SetMaxPenetrations(GunShot* shot, int32_t n);
// Queues a bullet; with GUNSHOT_MAX_PENDING pending, or a start or direction
// that is not finite, it is dropped. The stamp is its fire message's.
void GunShot_AddInstant(GunShot* shot, const Real64x3* start, const Real32x3* direction, float metres,
                        float damageFactor, float penetration, WeaponType* weapon, AmmoType* ammo,
                        int32_t fireTimeStamp = 0);
void GunShot_ClearInstantItems(GunShot* shot);
// Up to maximum points where the pending bullets pass within 2 m of the
// listener, one per bullet: its start, else its end, else the nearest point
// of its path; the number written.
int32_t GunShot_FindHearableIntersections(Real64x3* out, int32_t maximum, const GunShot* shot,
                                          const Real64x3* listener);

void GunShot_EnableGunShotEffects(int32_t flag);
int32_t GunShot_IsGunShotEffectsEnabled();
