// Explosions: a request becomes an Explosion0 task that tells the AI at once,
// marks the surface, and after its delay bursts into fireballs, smoke,
// fragments, a sound and the "ExplosionHit" dispatch that decides damage.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "physics/simpointobj.h"

struct GameTextureItem;
struct QReference;
struct TraceLinesResult;
struct WeaponType;

constexpr int32_t EXPLOSION0_POOL = 32;
constexpr int32_t FIREBALL_POOL = 96;
constexpr int32_t FRAGMENT_POOL = 160;
constexpr int32_t EXPLOSIONSMOKE_POOL = 64;
constexpr int32_t EXPLOSION0_SOUND_SIZE = 20;
constexpr int32_t EXPLOSION0_SHAKE_TICKS = 90;
constexpr const char* EXPLOSION0_FIREBALL_MODEL = "1006_01_1";
constexpr const char* EXPLOSION0_FRAGMENT_MODEL = "1009_01_1";

struct Explosion0 {
    QTask tQTask;
    Real64x3 vPosition;
    int32_t nBursts;  // still to run
    int32_t nMaxDelay;  // ticks
    int32_t nDelay;  // ticks to the next burst
    Real32x3 vMainDirection;  // of the fragment cone
    float fDamage;  // 0: no dispatch
    float fRadius;  // full damage within it
    float fFalloff;  // beyond the radius
    float fCone;  // half angle, radians
    float fMinSpeed, fMaxSpeed;  // fragments, units per tick
    int32_t nFragments;
    int32_t nFireballs;
    char zSound[EXPLOSION0_SOUND_SIZE];
    QReference* ptDebris;  // the fragments' container
    WeaponType* ptWeaponType;
    QReference* ptOwner;
    QTaskType eOwnerType;  // QTASK_TYPE_UNDEFINED without an owner
    int32_t eFalloffKind;  // 1 squared, else linear
};

struct FireBall {
    RigidDynCubeObj tRigid;
    int32_t nTextureFrame;  // -1: the model has no animated texture
    int32_t nLife;
    int32_t nLifeTotal;
    int32_t nStartDelay;  // not drawn meanwhile
    int32_t nPeriod;  // ticks of one texture animation
    float fFinalScale;
};

struct ExplosionSmoke {
    QTask tQTask;
    Real64x3 vPosition;
    int32_t nLeft;
    int32_t nTotal;
    float fSize;
    QReference* ptSecondLayer;
};

inline Explosion0* Explosion0_Get(QTask* task) { return reinterpret_cast<Explosion0*>(task); }
inline FireBall* FireBall_Get(QTask* task) { return reinterpret_cast<FireBall*>(task); }
inline ExplosionSmoke* ExplosionSmoke_Get(QTask* task) { return reinterpret_cast<ExplosionSmoke*>(task); }

void Explosion0_Open();
void Explosion0_Close();

QTaskType Explosion0_GetQTaskType();
QTaskType FireBall_GetQTaskType();
QTaskType Fragment_GetQTaskType();
QTaskType ExplosionSmoke_GetQTaskType();

// Null without a level. The surface hit's object gets the burn mark; AI kind
// -1 tells no one and skips the water test.
QTask* Explosion0_NewEx(const Real64x3* position, int32_t bursts, int32_t delay, float damage, float radius,
                        float falloff, float burnSize, int32_t fragments, int32_t fireballs,
                        const TraceLinesResult* surface, const char* fragmentModel, const char* sound,
                        int32_t aiKind, int32_t aiFlags, float aiRadius, const Real32x3* mainDirection, float cone,
                        float minSpeed, float maxSpeed, WeaponType* weaponType, QTask* owner, int32_t falloffKind);
// Upward-biased debris: a random main direction, a cone of pi/2, 272 to 1360
// units per tick.
QTask* Explosion0_New(const Real64x3* position, int32_t bursts, int32_t delay, float damage, float radius,
                      float falloff, float burnSize, int32_t fragments, int32_t fireballs,
                      const TraceLinesResult* surface, const char* fragmentModel, const char* sound, int32_t aiKind,
                      int32_t aiFlags, float aiRadius, WeaponType* weaponType, QTask* owner, int32_t falloffKind);

// A burn or scorch mark on the surface's hit object, when it takes
// "CreateBulletHole".
void Explosion0_BurnMark(const TraceLinesResult* surface, GameTextureItem* texture, float size);

void* Explosion0_CreateHandler(QTask* task, void* context);
void* Explosion0_RunHandler(QTask* task);
void* Explosion0_DeleteHandler(QTask* task);
void* Explosion0_DeSerializeDoneHandler(QTask* task, void* context);
