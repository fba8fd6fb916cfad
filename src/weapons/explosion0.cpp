/*
 * Turns a requested blast into timed effects and damage. Explosion0_New and Explosion0_NewEx build
 * an explosion task under the level's dynamic task, with a weak owner reference and a debris
 * container. Each run counts its delay down, then Burst spawns fireballs, a smoke task, fragments
 * in the container and a sound, and sends hit info to every task on the explosion list. Bursts
 * repeat with random delays until the count runs out, and then the task deletes itself.
 * Explosion0_Open registers the four task types and textures that all of this relies on, and
 * Explosion0_Close removes them; until Open runs, NewEx returns null.
 */
#include "weapons/explosion0.h"

#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "environment/water.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/mtp.h"
#include "objects/bullethole.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "presentation/soundsys.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float kGravity = 44.6008873f;
// How far below the blast the water test looks: 2048 world units, half a metre at the 4096 units
// per metre that the C4 constants use.
constexpr double kWaterTestDepth = 2048.0;
// A fireball's final model scale is its size divided by 2048, so a size of 4096 grows to scale 2.
constexpr float kBurstSizeScale = 1.0f / 2048.0f;
constexpr int32_t kFireballLife = 30;
// The next three values go to the debris container unchanged: lifetime, the per-tick speed factor
// and the bounce factor.
constexpr int32_t kDebrisLifetime = 15;
constexpr float kDebrisAirResistance = 0.98f;
constexpr float kDebrisBounce = 0.6f;
constexpr float kFragmentScale = 0.1f;
constexpr float kFragmentTilt = 0.01f * REAL32_PI;
constexpr float kSmokeRange = 819200.0f;
constexpr int32_t kSmokeFirstFlags = 0x1000008;
constexpr int32_t kSmokeSecondFlags = 0x1000010;
constexpr const char* kWaterSound = "explo_water";

// Shared by every explosion; Open fills it and Close resets it to these defaults.
struct Explosion0Module {
    QTaskType eExplosion = QTASK_TYPE_UNDEFINED;
    QTaskType eFireBall = QTASK_TYPE_UNDEFINED;
    QTaskType eFragment = QTASK_TYPE_UNDEFINED;
    QTaskType eSmoke = QTASK_TYPE_UNDEFINED;
    GameTextureItem* ptBurn = nullptr;
    GameSpriteItem* ptSmokeSprite = nullptr;
    GameSpriteItem* ptFireballSprite = nullptr;
    // Makes the missing-model warning appear once per Open rather than once per burst.
    uint8_t isFireballModelWarned = 0;
};
Explosion0Module Explosion0_t;

// What a fireball is made with.
struct FireBallCreate {
    LODVirModel* ptModel;
    Real64x3 vPosition;
    float fSize;
    int32_t nLife;
    int32_t nStartDelay;
    int32_t nPeriod;
};

// What an explosion smoke is made with.
struct ExplosionSmokeCreate {
    Real64x3 vPosition;
    float fSize;
    int32_t nTicks;
};

// Every draw in this file comes from the game state's random state, so adding or reordering Draw
// calls changes which numbers each later use receives.
Random* Draws() { return GameState_GetRandomState(); }
float Draw() { return Random_GetRandomNumberReal32(Draws()); }

// Clears the whole buffer and copies at most size - 1 characters, so the result always ends in a
// terminator; a null name leaves it empty.
void CopySound(char* out, const char* name) {
    std::memset(out, 0, EXPLOSION0_SOUND_SIZE);
    if (name) std::strncpy(out, name, EXPLOSION0_SOUND_SIZE - 1);
}

// Used as the deserialize-done handler, so these tasks do not survive loading a save.
void* DeleteSelf(QTask* task, void*) {
    QTask_Delete(task);
    return nullptr;
}

// ---- FireBall ----

void* FireBallCreateHandler(QTask* task, void* context) {
    // With no create record the fireball keeps the defaults: 30 ticks of life, no start delay and
    // final scale 0. The tiny scale hides the model until the enter handler sets its real size.
    const auto* c = static_cast<const FireBallCreate*>(context);
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    FireBall* f = FireBall_Get(task);
    f->nTextureFrame = -1;
    f->nLife = f->nLifeTotal = kFireballLife;
    f->nStartDelay = 0;
    f->nPeriod = kFireballLife;
    f->fFinalScale = 0.0f;
    ModelObj* o = ModelObj_Get(task);
    o->vScale = Real32x3{0.001f, 0.001f, 0.001f};
    if (c) {
        RigidDynCubeObj_SetLODVirModel(task, c->ptModel);
        o->tDynCubeObj.tQObj.vPosition = c->vPosition;
        f->nLife = f->nLifeTotal = c->nLife;
        f->nStartDelay = c->nStartDelay;
        f->nPeriod = c->nPeriod;
        f->fFinalScale = c->fSize * kBurstSizeScale;
    }
    // Registered as a manual object only when a world is active; the delete handler unregisters it
    // using the world stored on the object.
    if (world) World_RegisterManualObj(world, task);
    return nullptr;
}

void* FireBallDeleteHandler(QTask* task) {
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveManualObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

// The draw: grown by its age, after its start delay only.
void* FireBallEnterHandler(QTask* task, void* context) {
    FireBall* f = FireBall_Get(task);
    // The nLifeTotal guard prevents a division by zero. While the start delay is still running,
    // the base enter handler is not called.
    if (f->nStartDelay > 0 || f->nLifeTotal < 1) return nullptr;
    // The scale grows as life drains. With life 30 of 30 it is 0.01; with life 15 of 30 and final
    // scale 2 it is 0.5*2 + 0.01 = 1.01.
    const float s =
        (1.0f - static_cast<float>(f->nLife) / static_cast<float>(f->nLifeTotal)) * f->fFinalScale + 0.01f;
    ModelObj_Get(task)->vScale = Real32x3{s, s, s};
    return RigidDynCubeObj_EnterHandler(task, context);
}

void* FireBallRunHandler(QTask* task) {
    FireBall* f = FireBall_Get(task);
    // The start delay is used up before any life is spent, so a fireball with delay d and life L
    // lasts d + L + 1 runs.
    if (f->nStartDelay > 0) {
        --f->nStartDelay;
        return nullptr;
    }
    // No textures are loaded on the server, so no model has an animated one.
    f->nTextureFrame = -1;
    if (f->nLife == 0) {
        QTask_Delete(task);
        return nullptr;
    }
    --f->nLife;
    return nullptr;
}

// Bullets, moving objects, ground queries, collisions and sight pass through.
void* FireBallCollisionHandler(QTask*, void* argument) {
    if (argument) *static_cast<uint8_t*>(argument) = 0;
    return nullptr;
}
void* FireBallSightHandler(QTask*, void* context) {
    if (context) static_cast<AIDetectionLineOfSightFilter*>(context)->isBlocking = 0;
    return nullptr;
}

QTask* NewFireBall(QTask* parent, LODVirModel* model, const Real64x3& at, float size, int32_t life,
                   int32_t startDelay, int32_t period) {
    // The record exists only for the duration of QTask_NewFn; the create handler copies its
    // fields.
    FireBallCreate c{model, at, size, life, startDelay, period};
    return QTask_NewFn(parent, Explosion0_t.eFireBall, &c);
}

// ---- ExplosionSmoke ----

void* SmokeCreateHandler(QTask* task, void* context) {
    ExplosionSmoke* s = ExplosionSmoke_Get(task);
    const auto* c = static_cast<const ExplosionSmokeCreate*>(context);
    // A null record gives zero ticks, so the smoke's first run deletes it.
    s->vPosition = c ? c->vPosition : Real64x3{0.0, 0.0, 0.0};
    s->fSize = c ? c->fSize : 0.0f;
    s->nLeft = s->nTotal = c ? c->nTicks : 0;
    s->ptSecondLayer = nullptr;
    return nullptr;
}

void* SmokeDeleteHandler(QTask* task) {
    ExplosionSmoke* s = ExplosionSmoke_Get(task);
    // Only the reference held on the second layer is released here; the layer ends on its own once
    // its particle is gone.
    if (s->ptSecondLayer) QTask_DeleteQTaskRef(s->ptSecondLayer);
    s->ptSecondLayer = nullptr;
    return nullptr;
}

// One smoke layer of one particle, deleting itself once the particle is gone;
// the fade is drawn after the spin and the angle.
QTask* NewSmokeLayer(const ExplosionSmoke* s, int32_t flags, float intensity, int32_t life, bool isFadeDrawn) {
    QTask* parent = Level_GetDynamicQTask();
    // With no level dynamic task, no layer is made, and the caller copes with the null result.
    if (!parent) return nullptr;
    // The drift is straight up, at 0.05 times the gravity constant that the debris uses.
    const Real32x3 rise{0.0f, 0.0f, 0.05f * kGravity};
    const Real32x3 colour{12.7f, 12.7f, 12.7f};
    GameSpriteItem* sprite = Explosion0_t.ptSmokeSprite;
    QTask* layer = Particle2DDynCubeObj_New(parent, GameState_GetWorld(), sprite ? &sprite->tSprite : nullptr, &rise,
                                            &colour, s->fSize, s->fSize, kSmokeRange, flags, 1,
                                            1.0f / static_cast<float>(s->nTotal), 0.0f, 1, nullptr);
    if (!layer) return nullptr;
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    // The spin is uniform within ±0.003π and the start angle is uniform over a full turn.
    const float spin = (0.5f - Draw()) * 0.006f * REAL32_PI;
    const float angle = 2.0f * REAL32_PI * Draw();
    // For the first layer the fade lasts 80 to 100 percent of the smoke's ticks; with 100 ticks,
    // that is 80 to 100. Otherwise it is 0.
    const int32_t fade =
        isFadeDrawn ? static_cast<int32_t>((0.8f + 0.2f * Draw()) * static_cast<float>(s->nTotal)) : 0;
    Particle2DDynCubeObj_AddParticle(layer, &s->vPosition, &up, intensity, spin, angle, 1.0f, life, fade);
    return layer;
}

// The second layer's strength: up from 0 at 0.9 T to 1 at T/2, down to 0 at 0.
float SecondLayerStrength(int32_t left, int32_t total) {
    // For example, with total 100, start is 90 and full is 50. At 70 left, (90-70)/40 gives 0.5.
    // At 25 left, 25/50 gives 0.5. At 95 left, the value is negative and clamps to 0.
    const float t = static_cast<float>(left);
    const float full = 0.5f * static_cast<float>(total);
    const float start = 0.9f * static_cast<float>(total);
    float e = t >= full ? (start - t) / (start - full) : t / full;
    // The negated test also catches NaN. With total 0, start equals full, and the division by zero
    // yields 0 here instead of NaN.
    if (!(e > 0.0f)) e = 0.0f;
    if (e > 1.0f) e = 1.0f;
    return e;
}

void* SmokeRunHandler(QTask* task) {
    ExplosionSmoke* s = ExplosionSmoke_Get(task);
    if (s->nLeft < 1) {
        QTask_Delete(task);
        return nullptr;
    }
    const int32_t total = s->nTotal;
    // Only the first run, when nothing has been used yet, makes the first layer, which lives 10
    // percent of the ticks. With 60 ticks, it lives 6.
    if (s->nLeft == total) {
        const float intensity = 0.1f + 0.1f * Draw();
        NewSmokeLayer(s, kSmokeFirstFlags, intensity, static_cast<int32_t>(0.1f * static_cast<float>(total)), true);
    }
    // The second layer appears once, at the tick where 90 percent is left, truncated: with 60
    // ticks, that is when 54 are left. The null check prevents a second copy.
    if (s->nLeft == static_cast<int32_t>(0.9f * static_cast<float>(total)) && !s->ptSecondLayer) {
        if (QTask* layer = NewSmokeLayer(s, kSmokeSecondFlags, 0.001f, total, false))
            s->ptSecondLayer = QTask_NewQTaskRef(layer);
    }
    // The layer is fetched through the weak reference each tick, so a layer that has already gone
    // is simply skipped.
    if (QTask* layer = QReference_GetQTask(s->ptSecondLayer))
        Particle2DDynCubeObj_SetIntensity(layer, 0.3f * SecondLayerStrength(s->nLeft, total));
    --s->nLeft;
    return nullptr;
}

// ---- Explosion0 ----

// Lets the debris container go once its last fragment is gone.
void ReleaseDebris(Explosion0* e) {
    // Called from the delete handler so the container still ends even when no burst ever reached
    // the fragment step.
    if (QTask* debris = QReference_GetQTask(e->ptDebris)) SimpointObjContainer_SetSelfDestruct(debris, 1);
}

// Every task on the explosion list in order, each while it still exists: the
// list is copied into weak references first, so a receiver that leaves the
// list (or deletes another) does not make the next one be skipped.
void DispatchHit(ExplosionHitInfo* info) {
    QTaskList* list = GameFunctions_GetExplosionQTaskList();
    if (!list) return;
    const QTaskEvent event = GameFunctions_GetExplosionHitQTaskEvent();
    QReference snapshot[GAMEFUNCTIONS_EXPLOSION_LIST_SIZE];
    uint32_t n = QTaskList_GetCount(list);
    // Tasks past the snapshot's capacity do not receive this hit.
    if (n > GAMEFUNCTIONS_EXPLOSION_LIST_SIZE) n = GAMEFUNCTIONS_EXPLOSION_LIST_SIZE;
    for (uint32_t i = 0; i < n; ++i) {
        QTask* task = QTaskList_Get(list, i);
        // Each slot starts unlinked before it is attached to its task's reference list.
        snapshot[i].tNode = Node{nullptr, nullptr};
        QReference_SetObject(&snapshot[i], task, &task->tReferences);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (QTask* task = QReference_GetQTask(&snapshot[i])) QTask_TriggerQTaskEvent(task, event, info);
    // Detaches every slot before the stack array goes away, so no task's reference list keeps
    // pointers into it.
    for (uint32_t i = 0; i < n; ++i) QReference_SetObject(&snapshot[i], nullptr, nullptr);
}

// One burst; the explosion may be gone when it returns 0.
int32_t Burst(QTask* task) {
    Explosion0* e = Explosion0_Get(task);
    const float size = e->fRadius + e->fFalloff;
    // A zero-size explosion does nothing but still counts as a burst.
    if (size == 0.0f) return 1;
    QTask* parent = Level_GetDynamicQTask();
    QTask* first = nullptr;
    int32_t fireballs = e->nFireballs;
    LODVirModel* model = nullptr;
    if (fireballs > 0) {
        // The model is looked up on every burst.
        model = MTP_GetLODVirModelExists(EXPLOSION0_FIREBALL_MODEL);
        // A missing model costs the fireballs and the smoke, not the game.
        if (!model) {
            if (!Explosion0_t.isFireballModelWarned)
                LDebug_Warning("Explosion: fireball model \"%s\" not loaded, no fireballs\n",
                               EXPLOSION0_FIREBALL_MODEL);
            Explosion0_t.isFireballModelWarned = 1;
            fireballs = 0;
        }
    }
    if (fireballs > 0 && parent) {
        // The first fireball sits at the centre at full size for 30 ticks. It is the one reported
        // as the hit's source object, and the hit carries null when there are no fireballs.
        first = NewFireBall(parent, model, e->vPosition, size, kFireballLife, 0, kFireballLife);
        for (int32_t i = 0; i < fireballs - 1; ++i) {
            // The other fireballs are 50 to 75 percent of the size, offset up to ±size/2 on each
            // axis, and live 15 to 30 ticks.
            const float scale = 0.5f * size + 0.25f * size * Draw();
            const Real64x3 at{e->vPosition.x + (Draw() - 0.5f) * size, e->vPosition.y + (Draw() - 0.5f) * size,
                              e->vPosition.z + (Draw() - 0.5f) * size};
            const int32_t life = static_cast<int32_t>(15.0f + 15.0f * Draw());
            // Start delays spread over about 30 ticks. With 3 fireballs, the extras start at 10 to
            // 16 and 20 to 26.
            const int32_t delay = static_cast<int32_t>(30.0f * static_cast<float>(i + 1) /
                                                           static_cast<float>(fireballs) +
                                                       6.0f * Draw());
            NewFireBall(parent, model, at, scale, life, delay, life);
        }
        // Smoke lasts 60 ticks for one fireball and approaches 119 as the count grows: 2 fireballs
        // give 89 ticks and 4 give 104. No fireballs or no parent means no smoke.
        const int32_t ticks = fireballs == 1 ? 60 : static_cast<int32_t>(119.0f - 60.0f / static_cast<float>(fireballs));
        ExplosionSmokeCreate smoke{e->vPosition, 0.9f * size, ticks};
        QTask_NewFn(parent, Explosion0_t.eSmoke, &smoke);
    }
    if (QTask* debris = QReference_GetQTask(e->ptDebris); debris && e->nFragments > 0) {
        for (int32_t i = 0; i < e->nFragments; ++i) {
            // Each fragment's direction is random within the cone around the main direction, and
            // its speed is uniform between the minimum and maximum.
            Real32x3 v = GameFunctions_GetRandomUnitVectorInCone(e->fCone, &e->vMainDirection);
            const float speed = e->fMinSpeed + (e->fMaxSpeed - e->fMinSpeed) * Draw();
            v = Real32x3{v.x * speed, v.y * speed, v.z * speed};
            Real32x9 tilt;
            Real32x9_Create(&tilt, Draw() * kFragmentTilt, Draw() * kFragmentTilt, Draw() * kFragmentTilt);
            QTask* piece = SimpointObjContainer_Add(debris, Explosion0_t.eFragment, &e->vPosition, &tilt, &v);
            ModelObj_Get(piece)->vScale = Real32x3{kFragmentScale, kFragmentScale, kFragmentScale};
        }
        // After this burst's fragments are added, the container is set to go once they are gone.
        SimpointObjContainer_SetSelfDestruct(debris, 1);
    }
    if (parent && e->zSound[0])
        if (QTask* sound = SoundSys_NewSoundFn(parent, e->zSound)) SoundSys_SetSoundPosition(sound, &e->vPosition);
    // With zero damage, nothing is sent to the explosion list.
    if (e->fDamage == 0.0f) return 1;
    QTask* owner = QReference_GetQTask(e->ptOwner);
    // The team comes only from an owner that is a human; otherwise it is -1.
    const int32_t team =
        owner && QTask_IsQTaskTypeDerived(owner->nType, Human_GetQTaskType()) ? Human_GetTeam(owner) : -1;
    ExplosionHitInfo info{first,
                          owner,
                          static_cast<int16_t>(e->eOwnerType),
                          &e->vPosition,
                          e->fDamage,
                          e->fRadius,
                          e->fFalloff,
                          EXPLOSION0_SHAKE_TICKS,
                          e->ptWeaponType ? &e->ptWeaponType->tQTask : nullptr,
                          team,
                          e->eFalloffKind};
    // A receiver may take the explosion down with the level.
    QReference self{};
    QReference_SetObject(&self, task, &task->tReferences);
    DispatchHit(&info);
    // When the explosion was deleted during dispatch, 0 tells the run handler not to touch it.
    const int32_t isAlive = QReference_GetQTask(&self) != nullptr;
    QReference_SetObject(&self, nullptr, nullptr);
    return isAlive;
}

}  // namespace

void Explosion0_BurnMark(const TraceLinesResult* surface, GameTextureItem* texture, float size) {
    // No surface, or no hit object, means no mark.
    if (!surface || !surface->ptHitObject) return;
    const QTaskEvent event = BulletHole_GetCreateBulletHoleTaskEvent();
    // Only object types that handle the bullet-hole create event receive a burn mark.
    if (!QTask_GetHandler(event, surface->ptHitObject->nType).pfContext) return;
    BulletHoleCreateRequest request{const_cast<TraceLinesResult*>(surface), 0, texture, size};
    QTask_TriggerQTaskEvent(surface->ptHitObject, event, &request);
}

void* Explosion0_CreateHandler(QTask* task, void*) {
    Explosion0* e = Explosion0_Get(task);
    // References and optional fields start empty; NewEx fills in the rest.
    e->nDelay = 0;
    e->ptWeaponType = nullptr;
    e->ptOwner = nullptr;
    e->ptDebris = nullptr;
    e->eOwnerType = QTASK_TYPE_UNDEFINED;
    e->eFalloffKind = 0;
    e->zSound[0] = 0;
    return nullptr;
}

void* Explosion0_RunHandler(QTask* task) {
    Explosion0* e = Explosion0_Get(task);
    // The stored delay counts down first, so a delay of 10 bursts on the 10th run and a delay of 0
    // bursts on the first.
    if (e->nDelay > 0) --e->nDelay;
    if (e->nDelay != 0 || e->nBursts <= 0) return nullptr;
    // Burst returned 0, so the task is gone and e must not be used again.
    if (!Burst(task)) return nullptr;
    if (--e->nBursts <= 0) {
        QTask_Delete(task);
        return nullptr;
    }
    // Delays between later bursts are drawn below the original delay.
    e->nDelay = static_cast<int32_t>(
        Random_GetRandomNumberBelowLimit(Draws(), e->nMaxDelay > 0 ? static_cast<uint32_t>(e->nMaxDelay) : 0));
    return nullptr;
}

// Done with the container either way: it goes once its fragments have.
void* Explosion0_DeleteHandler(QTask* task) {
    Explosion0* e = Explosion0_Get(task);
    ReleaseDebris(e);
    // Releases the weak references held by the explosion; the container itself ends through
    // ReleaseDebris.
    if (e->ptDebris) QTask_DeleteQTaskRef(e->ptDebris);
    if (e->ptOwner) QTask_DeleteQTaskRef(e->ptOwner);
    e->ptDebris = e->ptOwner = nullptr;
    return nullptr;
}

// Explosions are not carried across a loaded save game.
void* Explosion0_DeSerializeDoneHandler(QTask* task, void* context) { return DeleteSelf(task, context); }

QTask* Explosion0_NewEx(const Real64x3* position, int32_t bursts, int32_t delay, float damage, float radius,
                        float falloff, float burnSize, int32_t fragments, int32_t fireballs,
                        const TraceLinesResult* surface, const char* fragmentModel, const char* sound,
                        int32_t aiKind, int32_t aiFlags, float aiRadius, const Real32x3* mainDirection, float cone,
                        float minSpeed, float maxSpeed, WeaponType* weaponType, QTask* owner, int32_t falloffKind) {
    QTask* parent = Level_GetDynamicQTask();
    // Before Open or after Close the type is undefined, and no explosion is made.
    if (!parent || Explosion0_t.eExplosion == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, Explosion0_t.eExplosion, nullptr);
    Explosion0* e = Explosion0_Get(task);
    // The owner's type is recorded separately, so the hit still carries it after the owner task is
    // gone.
    if (owner) {
        e->ptOwner = QTask_NewQTaskRef(owner);
        e->eOwnerType = owner->nType;
    }
    CopySound(e->zSound, sound);
    // Only AI explosion events test for water. When the point 2048 units below is underwater, a
    // water effect plays, the fireballs are dropped and the water sound replaces the given one.
    if (aiKind == AIEVENT_EXPLOSION) {
        const Real64x3 below{position->x, position->y, position->z - kWaterTestDepth};
        int32_t water = -1;
        if (Water_IsUnderWater(nullptr, &below, &water)) {
            Water_GunShotEffect(position, nullptr, damage, nullptr, water, 1);
            fireballs = 0;
            CopySound(e->zSound, kWaterSound);
        }
    }
    e->vPosition = *position;
    e->nBursts = bursts;
    e->nMaxDelay = e->nDelay = delay;
    e->fDamage = damage;
    e->fRadius = radius;
    e->fFalloff = falloff;
    e->vMainDirection = mainDirection ? *mainDirection : Real32x3{0.0f, 0.0f, 0.0f};
    // A zero direction is left unnormalised.
    if (Real32x3_SquaredLen(&e->vMainDirection) != 0.0f) Real32x3_Normalize(&e->vMainDirection);
    e->fCone = cone;
    e->fMinSpeed = minSpeed;
    e->fMaxSpeed = maxSpeed;
    e->nFragments = fragments;
    e->nFireballs = fireballs;
    e->eFalloffKind = falloffKind;
    // The burn mark is made once, at creation, not once per burst.
    Explosion0_BurnMark(surface, Explosion0_t.ptBurn, burnSize);
    const Real32x3 spin{Draw() * 0.2f * REAL32_PI, Draw() * 0.2f * REAL32_PI, Draw() * 0.2f * REAL32_PI};
    // The container's radius is 0.9 times the blast radius in metres: a radius of 8192 gives 1.8.
    // The container is made even when there are no fragments.
    if (QTask* debris = SimpointObjContainer_New(kDebrisLifetime, fragmentModel, nullptr, kDebrisAirResistance,
                                                 kDebrisBounce, kGravity, radius / 4096.0f * 0.9f, &spin, 0))
        e->ptDebris = QTask_NewQTaskRef(debris);
    // An aiKind of -1 means no AI event is sent.
    if (aiKind != -1) {
        HumanAIEventInfo info{};
        info.eType = aiKind;
        info.iTeam = -1;
        info.nFlags = aiFlags;
        info.fRange = aiRadius;
        info.pvPosition = &e->vPosition;
        info.ptRelated = task;
        HumanAI_SendEvent(&info);
    }
    e->ptWeaponType = weaponType;
    return task;
}

QTask* Explosion0_New(const Real64x3* position, int32_t bursts, int32_t delay, float damage, float radius,
                      float falloff, float burnSize, int32_t fragments, int32_t fireballs,
                      const TraceLinesResult* surface, const char* fragmentModel, const char* sound, int32_t aiKind,
                      int32_t aiFlags, float aiRadius, WeaponType* weaponType, QTask* owner, int32_t falloffKind) {
    // The upward component ranges from -0.3 to 0.7, so fragments lean upward. The cone is 0.5π and
    // speeds run from 272 to 1360.
    const Real32x3 direction{Draw() - 0.5f, Draw() - 0.5f, Draw() - 0.3f};
    return Explosion0_NewEx(position, bursts, delay, damage, radius, falloff, burnSize, fragments, fireballs,
                            surface, fragmentModel, sound, aiKind, aiFlags, aiRadius, &direction, 0.5f * REAL32_PI,
                            272.0f, 1360.0f, weaponType, owner, falloffKind);
}

void Explosion0_Open() {
    Explosion0Module& m = Explosion0_t;
    // Lets the missing-model warning appear again after each Open.
    m.isFireballModelWarned = 0;
    const QTaskEvent done = Serialize_GetDeSerializeDoneQTaskEvent();

    // Every type registered here gets a deserialize-done handler that deletes its tasks.
    m.eExplosion = QTask_NewQTaskType("Explosion0", sizeof(Explosion0), QTask_GetBaseQTaskType(), EXPLOSION0_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eExplosion, QTASK_EVENT_CREATE, Explosion0_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eExplosion, QTASK_EVENT_RUN, Explosion0_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eExplosion, QTASK_EVENT_DELETE, Explosion0_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eExplosion, done, Explosion0_DeSerializeDoneHandler);

    m.eFireBall = QTask_NewQTaskType("FireBall", sizeof(FireBall), RigidDynCubeObj_GetQTaskType(), FIREBALL_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, QTASK_EVENT_CREATE, FireBallCreateHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, QTASK_EVENT_ENTER, FireBallEnterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  GameFunctions_WeaponCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                  GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, GameFunctions_GetGetNextZEvaluateQTaskEvent(),
                                  GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, QTASK_EVENT_COLLISION_EVAL, FireBallCollisionHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eFireBall, QTASK_EVENT_RUN, FireBallRunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eFireBall, QTASK_EVENT_DELETE, FireBallDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, AIDetection_GetLineOfSightQTaskEvent(), FireBallSightHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFireBall, done, DeleteSelf);

    m.eFragment = QTask_NewQTaskType("Fragment", sizeof(SimpointObj), SimpointObj_GetQTaskType(), FRAGMENT_POOL);
    // Fragments pass through collision evaluation like fireballs, and the other queries are
    // unlinked for them.
    QTask_LinkQTaskEventHandlerFn(m.eFragment, QTASK_EVENT_COLLISION_EVAL, FireBallCollisionHandler);
    QTask_LinkQTaskEventHandlerFn(m.eFragment, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eFragment, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eFragment, GameFunctions_GetGetNextZEvaluateQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eFragment, AIDetection_GetLineOfSightQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eFragment, done, DeleteSelf);

    m.eSmoke = QTask_NewQTaskType("ExplosionSmoke", sizeof(ExplosionSmoke), QTask_GetBaseQTaskType(),
                                  EXPLOSIONSMOKE_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eSmoke, QTASK_EVENT_CREATE, SmokeCreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eSmoke, QTASK_EVENT_RUN, SmokeRunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eSmoke, QTASK_EVENT_DELETE, SmokeDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eSmoke, done, DeleteSelf);

    m.ptBurn = GameFunctions_RegisterGameTexture("burn1.tex");
    m.ptSmokeSprite = GameFunctions_RegisterGameSprite("smoke2.spr");
    m.ptFireballSprite = GameFunctions_RegisterGameSprite("fireball.spr");
}

void Explosion0_Close() {
    Explosion0Module& m = Explosion0_t;
    // Types are deleted in the reverse order of their creation, and any type never created is
    // skipped.
    for (QTaskType* type : {&m.eSmoke, &m.eFragment, &m.eFireBall, &m.eExplosion})
        if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
    // Resetting the module makes the getters report undefined types, so NewEx returns null until
    // the next Open.
    m = Explosion0Module{};
}

// Each getter returns the type registered by Open, or the undefined type outside Open and Close.
QTaskType Explosion0_GetQTaskType() { return Explosion0_t.eExplosion; }
QTaskType FireBall_GetQTaskType() { return Explosion0_t.eFireBall; }
QTaskType Fragment_GetQTaskType() { return Explosion0_t.eFragment; }
QTaskType ExplosionSmoke_GetQTaskType() { return Explosion0_t.eSmoke; }
