/*
 * Implements the Missile vehicle task type and its MissileParameters weapon-parameter type:
 * launching from a model name, guidance per missile type, thrust, fuel and tumbling, smoke trails,
 * sound, and explosion on contact, plus the editor, type-parsing, weapon and save-game hooks.
 * Missile_New checks the model, builds the task and chooses a target point or target task by type.
 * Each run refreshes the target, lets the type's guidance set steering targets, emits smoke while
 * fuel lasts, and then Missile_Move turns, thrusts and integrates. Module state in Missile_t lives
 * between Missile_Open and Missile_Close, which resets it.
 */
#include "vehicles/missile.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/tagitem.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_MISSILE";
constexpr char kModelTag[] = "Missile - Model";
constexpr char kDefaultModel[] = "110_02_1";
// kConstants[i] is registered with kConstantValues[i], so the two tables must stay the same length
// and in the same order.
constexpr const char* kConstants[] = {"MISSILE_SMOKE_NONE",           "MISSILE_SMOKE_NORMAL",
                                      "MISSILE_TYPE_MISSILE_DIRECT",  "MISSILE_TYPE_MISSILE_BALLISTIC",
                                      "MISSILE_TYPE_MISSILE_ANTITANK", "MISSILE_TYPE_MISSILE_KEYBOARD",
                                      "MISSILE_TYPE_BOMB",            "MISSILE_TYPE_HIND_HELICOPTER"};
constexpr int32_t kConstantValues[] = {MISSILE_SMOKE_NONE,
                                       MISSILE_SMOKE_NORMAL,
                                       MISSILE_TYPE_MISSILE_DIRECT,
                                       MISSILE_TYPE_MISSILE_BALLISTIC,
                                       MISSILE_TYPE_MISSILE_ANTITANK,
                                       MISSILE_TYPE_MISSILE_KEYBOARD,
                                       MISSILE_TYPE_BOMB,
                                       MISSILE_TYPE_HIND_HELICOPTER};
// Model names warned about as not launchable, each once; beyond this many
// the warnings stop.
constexpr size_t kMaxWarnedModels = 64;
// Copied into every trail's range and passed to Particle2DDynCubeObj_New.
constexpr float kSmokeRange = 2048000.0f;
// Each channel becomes 12.7 after the scaling by 127 in Missile_InitSmoke.
constexpr float kSmokeColour = 0.1f;

// Module-wide state. Missile_Close resets all of it to these defaults.
struct MissileModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eParameters = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    Random tRandomState{};
    std::vector<QReference*> tSmokeList;  // weak references to every trail system made
    // Names that WarnOnce has already reported. The list is capped at kMaxWarnedModels.
    std::vector<std::string> tWarnedModels;
};
MissileModule Missile_t;

Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    // Prefers the world of the cube the task sits in. Before the task is in a cube, it falls back
    // to the model's world, which Missile_CreateHandler sets from the active world.
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}

Real64x3& PositionOf(QTask* task) { return QObj_Get(task)->vPosition; }
Real32x9& OrientationOf(QTask* task) { return ModelObj_Get(task)->mOrientation; }

MissileTypeBlock* TypeOf(QTask* missile) {
    const PhysicsObjType* type = Missile_Get(missile)->tVehicle.tPhysicsObj.ptType;
    // The missile block is the physics type's extension. The result is null until PhysicsObj_Init
    // has given a type, so every caller checks it.
    return type ? static_cast<MissileTypeBlock*>(type->pExtension) : nullptr;
}

// A type a missile can fly with: one defined for missiles, with its block.
PhysicsObjType* MissileTypeFor(const char* model) {
    PhysicsObjType* type = PhysicsObjType_FindType(model);
    if (!type || !type->pExtension) return nullptr;
    // A type whose task type is not derived from Missile is rejected, because its extension would
    // not be a MissileTypeBlock.
    if (!QTask_IsQTaskTypeDerived(QTaskType(type->nTaskType), Missile_t.eQTaskType)) return nullptr;
    return type;
}

// Searches the stored names one by one. Once 64 are stored, new names are neither stored nor
// reported, and stored names stay silent.
void WarnOnce(const char* model, const char* why) {
    std::vector<std::string>& warned = Missile_t.tWarnedModels;
    for (const std::string& name : warned)
        if (name == model) return;
    if (warned.size() >= kMaxWarnedModels) return;
    warned.emplace_back(model);
    LDebug_Warning("Missile: model \"%s\" %s; no missile launched", model, why);
}

QTask* TaskOf(const QReference* reference) { return reference ? QReference_GetQTask(reference) : nullptr; }

// Deletes only the reference, not the task it points to. Nulling it makes a second call do
// nothing.
void ReleaseRef(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// M = M x turn, re-orthonormalised as the product's counter asks.
void Turn(Real32x9* m, const Real32x9& turn) { Real32x9_Multiply(m, m, &turn); }

// The ground below the point within the drop; the result's isHit tells.
TraceLinesResult GroundBelow(QTask* missile, double drop) {
    // A world-less missile returns this zeroed result, whose isHit of 0 reads as no ground below.
    TraceLinesResult result{};
    World* world = WorldOf(missile);
    if (!world) return result;
    const Real64x3 at = PositionOf(missile);
    CollisionFilter filter{1, missile};
    World_GetNextZNoMaterial(world, &result, &at, 1, &drop, QTaskEvent(QTASK_EVENT_COLLISION_EVAL), &filter,
                             0xFFFFFFFFu);
    return result;
}

void Explode(QTask* missile) {
    Missile* m = Missile_Get(missile);
    // Whatever ground the search finds is passed to Explosion0_New with the other explosion
    // values.
    const TraceLinesResult ground = GroundBelow(missile, -12288.0);
    const MissileTypeBlock* block = TypeOf(missile);
    // A missile without a type block counts as non-ballistic and gets the second value of each
    // pair.
    const bool ballistic = block && block->eMissileType == MISSILE_TYPE_MISSILE_BALLISTIC;
    const Real64x3 at = PositionOf(missile);
    // The shooter's reference gives null once the shooter is gone, so the explosion then has no
    // source task.
    Explosion0_New(&at, 1, 1, ballistic ? 0.6f : 5.0f, ballistic ? 40960.0f : 8192.0f,
                   ballistic ? 40960.0f : 12288.0f, 6144.0f, 10, 5, &ground, "1009_01_1", "explo_03_l", 20, 1026,
                   307200.0f, m->ptExplosionValue, TaskOf(m->ptShooter), 0);
}

// Counts magic vertices in the first level of detail only. No model, or no levels, gives 0.
int32_t MagicVertexCount(QTask* task) {
    const LODVirModel* slot = ModelObj_Get(task)->ptLODVirModel;
    return slot && slot->nLevels > 0 && slot->aptLevel[0] ? Mesh3D_GetNumberOfMagicVertex(slot->aptLevel[0]) : 0;
}

bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// Uses the level flow's tick when a level flow exists, and the flow clock otherwise.
int32_t LevelTick() { return LevelFlow_ptLevelFlow ? LevelFlow_ptLevelFlow->nTick : FlowClock_GetTicks(); }

}  // namespace

QTaskType Missile_GetQTaskType() { return Missile_t.eQTaskType; }
QTaskType MissileParameters_GetQTaskType() { return Missile_t.eParameters; }
Random* Missile_GetRandomState() { return &Missile_t.tRandomState; }
int32_t Missile_GetSmokeCount() { return static_cast<int32_t>(Missile_t.tSmokeList.size()); }

// ---- Launch ----

void* Missile_CreateHandler(QTask* missile, void*) {
    // Sets up an empty missile: identity orientation, registered in the active world if there is
    // one, an empty model name, and cleared references, smoke, fuel, target and offset.
    // Missile_New fills in the rest.
    RigidDynCubeObj_Init(nullptr, missile, nullptr);
    Missile* m = Missile_Get(missile);
    OrientationOf(missile) = Identity();
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(missile)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, missile, &PositionOf(missile),
                                                RigidDynCubeObj_GetRadius(missile), 2);
    }
    m->tVehicle.tPhysicsObj.zModel[0] = 0;
    Vehicle_Create(missile);
    m->tVehicle.fOriginalThrust = 0.0f;
    m->ptShooter = m->ptSecond = m->ptTargetQTask = m->ptSound = nullptr;
    m->ptExplosionValue = nullptr;
    m->tSmoke = MissileSmoke{};
    m->fFuel = 0.0f;
    m->vTarget = m->vLaunchOffset = Real64x3{0, 0, 0};
    return nullptr;
}

QTask* Missile_New(QTask* parent, QTask* shooter, QTask* second, const Real64x3* position,
                   const Real32x9* orientation, float speed, const Real64x3* targetPosition, QTask* targetQTask,
                   const char* model, WeaponType* explosionValue) {
    char name[MISSILE_MODEL_SIZE];
    // Copies the name into a fixed buffer, cutting it to MISSILE_MODEL_SIZE-1 characters. A null
    // model becomes an empty name.
    std::snprintf(name, sizeof name, "%s", model ? model : "");
    // A client's shot may name anything: what cannot fly is not launched.
    LODVirModel* slot = MTP_GetLODVirModelExists(name);
    // Each failed check warns once per name and returns null, so callers of Missile_New must
    // handle a null result.
    if (!slot) {
        WarnOnce(name, "is not available");
        return nullptr;
    }
    PhysicsObjType* type = MissileTypeFor(name);
    if (!type) {
        WarnOnce(name, "has no missile physics type");
        return nullptr;
    }
    QTask* missile = QTask_NewFn(parent, Missile_t.eQTaskType, nullptr);
    if (!missile) return nullptr;
    Missile* m = Missile_Get(missile);
    // The orientation is set before the forward vector is read from it below. The model, position
    // and type then follow in order.
    OrientationOf(missile) = *orientation;
    RigidDynCubeObj_SetLODVirModel(missile, slot);
    PhysicsObj_MoveTo(missile, WorldOf(missile), position);
    PhysicsObj_Init(missile, type);
    const MissileTypeBlock* block = static_cast<const MissileTypeBlock*>(type->pExtension);
    m->fFuel = block->fFuel;
    Missile_InitWings(missile);
    // Copies the whole buffer, including the terminator, into the physics object's model field.
    std::memcpy(m->tVehicle.tPhysicsObj.zModel, name, sizeof name);
    // Thrust starts at full (1) and also aims at full.
    m->tVehicle.afControl[MISSILE_THRUST] = m->tVehicle.afTarget[MISSILE_THRUST] = 1.0f;
    // Old attach objects are removed before new ones are made from the type that was just set.
    Vehicle_DeleteAttachObjects(missile);
    Vehicle_CreateAttachObjects(missile);
    Missile_InitSmoke(missile);
    Missile_InitSound(missile);
    if (shooter) m->ptShooter = QTask_NewQTaskRef(shooter);
    if (second) m->ptSecond = QTask_NewQTaskRef(second);

    const Real32x9& o = OrientationOf(missile);
    // The forward vector is the orientation's second column.
    const Real32x3 forward = {o.m01, o.m11, o.m21};
    const Real64x3& at = *position;
    // Chooses the target in this order. Direct missiles, and hind missiles with no target point,
    // aim 4096000 units ahead. A hind missile with a point stores the offset to it. Otherwise a
    // target task wins over a target point, and with neither the missile aims 40960000 units
    // ahead.
    if (block->eMissileType == MISSILE_TYPE_MISSILE_DIRECT ||
        (block->eMissileType == MISSILE_TYPE_HIND_HELICOPTER && !targetPosition)) {
        // A hind missile told of no target flies direct: no launch offset.
        m->vTarget = {at.x + 4096000.0 * forward.x, at.y + 4096000.0 * forward.y, at.z + 4096000.0 * forward.z};
    } else if (block->eMissileType == MISSILE_TYPE_HIND_HELICOPTER) {
        // For a hind missile, vTarget ends up equal to the target point. The offset is kept for
        // Missile_MoveHindCB, and a zero offset later selects direct flight.
        m->vLaunchOffset = {targetPosition->x - at.x, targetPosition->y - at.y, targetPosition->z - at.z};
        m->vTarget = {at.x + m->vLaunchOffset.x, at.y + m->vLaunchOffset.y, at.z + m->vLaunchOffset.z};
    } else if (targetQTask) {
        m->ptTargetQTask = QTask_NewQTaskRef(targetQTask);
    } else if (targetPosition) {
        m->vTarget = *targetPosition;
    } else {
        const float far = 40960000.0f;
        m->vTarget = {static_cast<float>(at.x) + far * forward.x, static_cast<float>(at.y) + far * forward.y,
                      static_cast<float>(at.z) + far * forward.z};
    }
    Physics& p = m->tVehicle.tPhysicsObj.tPhysics;
    // Converts speed to a per-tick velocity along forward. For example, speed 15 gives 15 × 4096 /
    // 30 = 2048 per tick.
    const float perTick = speed * 4096.0f / 30.0f;
    p.vVelocity = {forward.x * perTick, forward.y * perTick, forward.z * perTick};
    Physics_UpdateSpeedApproximation(&p);
    // Stored as given and handed to Explosion0_New when the missile explodes.
    m->ptExplosionValue = explosionValue;
    return missile;
}

void Missile_InitWings(QTask* missile) {
    Missile* m = Missile_Get(missile);
    const MissileTypeBlock* block = TypeOf(missile);
    if (!block) return;
    const int32_t n = block->tVehicle.nWings;
    // Copies at most VEHICLE_MAX_WINGS of the type's wings.
    for (int32_t i = 0; i < n && i < VEHICLE_MAX_WINGS; ++i) m->atWing[i] = block->tVehicle.atWing[i];
    // Slots 2 and 3 always become mirrors of slots 0 and 1 across y, replacing whatever was copied
    // there. For example, a wing at y = 5 gains a twin at y = -5.
    m->atWing[2] = m->atWing[0];
    m->atWing[3] = m->atWing[1];
    m->atWing[2].vPosition.y = -m->atWing[2].vPosition.y;
    m->atWing[3].vPosition.y = -m->atWing[3].vPosition.y;
}

// ---- Smoke ----

void Missile_InitSmoke(QTask* missile) {
    Missile* m = Missile_Get(missile);
    const MissileTypeBlock* block = TypeOf(missile);
    MissileSmoke& s = m->tSmoke;
    s.vColour = {kSmokeColour, kSmokeColour, kSmokeColour};
    s.fInterval = block ? block->fSmokeInterval : 0.0f;
    s.fStartSize = block ? block->fSmokeStartSize : 0.0f;
    s.fLifeTime = block ? block->fSmokeLifeTime : 0.0f;
    s.fRange = kSmokeRange;
    s.fUnused = 0.0f;
    s.nEmitCounter = 0;
    const float endSize = block ? block->fSmokeEndSize : 0.0f;
    // Growth per frame comes from the end-to-start size ratio. For example, start 4096, end 12288
    // and a 2 s life give (3 - 1) / 60 ≈ 0.033. A zero start size or life gives no growth.
    const float frames = s.fLifeTime * 30.0f;
    const float growth = s.fStartSize != 0.0f && frames != 0.0f ? (endSize / s.fStartSize - 1.0f) / frames : 0.0f;
    const Real32x3 lift = {0.0f, 0.0f, 0.021777777f};
    const Real32x3 colour = {s.vColour.x * 127.0f, s.vColour.y * 127.0f, s.vColour.z * 127.0f};
    // There is no sprite when the type is missing or names none.
    QSprite* sprite = block && block->ptSmokeSprite ? &block->ptSmokeSprite->tSprite : nullptr;
    QTask* system = Particle2DDynCubeObj_New(Level_GetDynamicQTask(), WorldOf(missile), sprite, &lift, &colour,
                                             s.fStartSize, s.fStartSize, s.fRange, 0x1080000, 0, growth, 0.0f,
                                             MISSILE_SMOKE_CAPACITY, nullptr);
    // If no system is made, ptSystem stays as Missile_CreateHandler cleared it, and
    // Missile_AddSmoke still draws its random numbers but adds no particles.
    if (!system) return;
    s.ptSystem = QTask_NewQTaskRef(system);
    std::vector<QReference*>& list = Missile_t.tSmokeList;
    // Before adding, drops references whose system has died. The walk goes backwards so that
    // erasing an entry does not skip the next one.
    for (size_t i = list.size(); i-- > 0;) {
        if (QReference_GetQTask(list[i])) continue;
        QTask_DeleteQTaskRef(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The list holds its own reference, apart from ptSystem, so Missile_DeleteAllSmoke can still
    // reach a trail after its missile is deleted.
    list.push_back(QTask_NewQTaskRef(system));
    Particle2DDynCubeObj_SetDestruct(system, 1);
}

void Missile_AddSmoke(QTask* missile) {
    Missile* m = Missile_Get(missile);
    MissileSmoke& s = m->tSmoke;
    // Emits only every fInterval runs. With interval 3, counts 1 and 2 return and count 3 emits
    // and resets; an interval below 1 emits on every run.
    if (++s.nEmitCounter < static_cast<int32_t>(s.fInterval)) return;
    s.nEmitCounter = 0;
    Random* r = &Missile_t.tRandomState;
    // Intensity is drawn between 0.15 and 0.45 once per emission and shared by all its particles.
    const float intensity = 0.15f + 0.3f * Random_GetRandomNumberReal32(r);
    QTask* system = TaskOf(s.ptSystem);
    const Real64x3& at = PositionOf(missile);
    Real64x3 origin = at;
    const int32_t vertices = MagicVertexCount(missile);
    // With one magic vertex, its local position with y negated is rotated by the orientation and
    // added to the position. With two or more, the world position of vertex 1 is used. With none,
    // the missile's own position is used.
    if (vertices == 1) {
        Real64x3 local;
        GameFunctions_GetMagicVertexLocal(&local, missile, 0);
        const Real32x3 v = {static_cast<float>(local.x), static_cast<float>(-local.y), static_cast<float>(local.z)};
        Real32x3 w;
        Real32x9_MulReal32x3(&w, &OrientationOf(missile), &v);
        origin = {at.x + w.x, at.y + w.y, at.z + w.z};
    } else if (vertices >= 2) {
        GameFunctions_GetMagicVertex(&origin, missile, 1);
    }
    const Physics& p = m->tVehicle.tPhysicsObj.tPhysics;
    // Particles per emission are speed over start size, at least 1. For example, speed 8192 and
    // start size 2048 give 4.
    int32_t n = s.fStartSize > 0.0f ? static_cast<int32_t>(p.fSpeed / s.fStartSize) : 1;
    if (n < 1) n = 1;
    // Bounded by the trail's capacity: more would only be dropped.
    if (n > MISSILE_SMOKE_CAPACITY) n = MISSILE_SMOKE_CAPACITY;
    // The particles are spread evenly along one tick of velocity, starting from the origin.
    const Real32x3 step = {p.vVelocity.x / static_cast<float>(n), p.vVelocity.y / static_cast<float>(n),
                           p.vVelocity.z / static_cast<float>(n)};
    const float life = s.fLifeTime * 30.0f;
    for (int32_t i = 0; i < n; ++i) {
        // Six draws are made per particle whether or not a system exists, so the shared random
        // sequence advances the same way in both cases.
        for (int32_t k = 0; k < 3; ++k) Random_GetRandomNumberReal32(r);
        const float r1 = Random_GetRandomNumberReal32(r);
        const float r2 = Random_GetRandomNumberReal32(r);
        const float r3 = Random_GetRandomNumberReal32(r);
        // The delay is a tenth of the life in ticks, and each particle's life is 60 to 90 percent
        // of it. For example, a 2 s life gives delay 6 and 36 to 54 ticks.
        const auto delay = static_cast<int32_t>(s.fLifeTime * 0.1f * 30.0f);
        const auto lifetime = static_cast<int32_t>((0.6f + 0.3f * r1) * life);
        if (system)
            Particle2DDynCubeObj_AddParticle(system, &origin, &p.vDirection, intensity,
                                             (0.5f - r3) * 0.006f * 2.0f * REAL32_PI, 2.0f * REAL32_PI * r2, 1.0f,
                                             delay, lifetime);
        origin = {origin.x + step.x, origin.y + step.y, origin.z + step.z};
    }
}

// Deletes each trail system that is still alive and every reference, then empties the list.
// Missile_Close calls this first.
void Missile_DeleteAllSmoke() {
    for (QReference* ref : Missile_t.tSmokeList) {
        if (QTask* system = QReference_GetQTask(ref)) QTask_Delete(system);
        QTask_DeleteQTaskRef(ref);
    }
    Missile_t.tSmokeList.clear();
}

// ---- Sound ----

void Missile_InitSound(QTask* missile) {
    Missile* m = Missile_Get(missile);
    const MissileTypeBlock* block = TypeOf(missile);
    if (!block) return;
    // The sound is made under the missile from the type's sound name. If none is made, ptSound
    // stays null and Missile_UpdateSound does nothing.
    QTask* sound = SoundSys_NewSoundFn(missile, block->zSound);
    if (!sound) return;
    m->ptSound = QTask_NewQTaskRef(sound);
    SoundSys_SetSoundPosition(sound, &PositionOf(missile));
}

void Missile_UpdateSound(QTask* missile) {
    if (QTask* sound = TaskOf(Missile_Get(missile)->ptSound)) SoundSys_SetSoundPosition(sound, &PositionOf(missile));
}

// ---- Guidance ----

void Missile_MoveTowardsTarget(QTask* missile, const Real64x3* point) {
    const Real64x3& at = PositionOf(missile);
    const Real64x3 d = {point->x - at.x, point->y - at.y, point->z - at.z};
    Real64x3 local;
    // Moves the offset to the point into the missile's frame with the transposed orientation, then
    // sets the alpha and gamma targets from it, each clamped to -1..1. Missile_Move eases the
    // controls toward these targets.
    Real32x9_MulTransposedReal64x3(&local, &OrientationOf(missile), &d);
    const auto clamp = [](float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; };
    Vehicle& v = Missile_Get(missile)->tVehicle;
    v.afTarget[MISSILE_ALPHA] = clamp(GameFunctions_CalcAlpha(&local));
    v.afTarget[MISSILE_GAMMA] = clamp(GameFunctions_CalcGamma(&local));
}

void Missile_MoveDirectCB(QTask* missile) {
    Vehicle& v = Missile_Get(missile)->tVehicle;
    // Straight flight zeroes both steering targets; the beta target is left untouched.
    v.afTarget[MISSILE_ALPHA] = v.afTarget[MISSILE_GAMMA] = 0.0f;
}

void Missile_MoveKeyboardCB(QTask* missile) { Missile_MoveDirectCB(missile); }

void Missile_MoveHindCB(QTask* missile) {
    const Missile* m = Missile_Get(missile);
    const Real64x3& at = PositionOf(missile);
    // Scales the target-to-missile vector by its dot product with the launch offset, then
    // lengthens the result by 12288 along itself. For example, a scaled length of 4096 becomes
    // 16384. A zero length leaves it as it is.
    const Real64x3 d = {at.x - m->vTarget.x, at.y - m->vTarget.y, at.z - m->vTarget.z};
    const Real64x3& o = m->vLaunchOffset;
    const double s = d.x * o.x + d.y * o.y + d.z * o.z;
    const Real64x3 p = {d.x * s, d.y * s, d.z * s};
    const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const double k = len > 0.0 ? 12288.0 / len : 0.0;
    const Real64x3 aim = {p.x + p.x * k, p.y + p.y * k, p.z + p.z * k};
    Missile_MoveTowardsTarget(missile, &aim);
}

void Missile_MoveBallisticCB(QTask* missile, const Real64x3* target) {
    const Real64x3& at = PositionOf(missile);
    const double dx = target->x - at.x, dy = target->y - at.y, dz = target->z - at.z;
    // Aims above the target by an eighth of the straight-line distance. For example, at 81920 away
    // it aims 10240 higher, and the lift shrinks as the distance closes.
    const Real64x3 aim = {target->x, target->y, target->z + std::sqrt(dx * dx + dy * dy + dz * dz) / 8.0};
    Missile_MoveTowardsTarget(missile, &aim);
}

void Missile_MoveAntiTankCB(QTask* missile, const Real64x3* target) {
    const Real64x3& at = PositionOf(missile);
    const double dx = target->x - at.x, dy = target->y - at.y;
    // Beyond 122880 of horizontal distance, it aims 102400 above the target. Nearer than that, it
    // uses the ballistic aim.
    if (std::sqrt(dx * dx + dy * dy) > 122880.0) {
        const Real64x3 aim = {target->x, target->y, target->z + 102400.0};
        Missile_MoveTowardsTarget(missile, &aim);
        return;
    }
    Missile_MoveBallisticCB(missile, target);
}

// ---- Movement ----

void Missile_Move(QTask* missile) {
    Missile* m = Missile_Get(missile);
    const MissileTypeBlock* block = TypeOf(missile);
    if (!block) return;
    const float* real = block->tVehicle.afValue;
    Vehicle& v = m->tVehicle;
    float& thrust = v.afControl[MISSILE_THRUST];
    const float ideal = v.afTarget[MISSILE_THRUST];
    // Ramps thrust toward its target by real[8] per run, or by real[9] while thrust is below 0.7,
    // without overshooting. Values under 0.001 snap to 0.
    const float step = thrust < 0.7f ? real[9] : real[8];
    if (thrust < ideal)
        thrust = thrust + step > ideal ? ideal : thrust + step;
    else if (thrust > ideal)
        thrust = thrust - step < ideal ? ideal : thrust - step;
    if (thrust < 0.001f) thrust = 0.0f;

    // Controls from alpha to gamma use lag factors real[2], real[4] and real[6], blending new = (1
    // - k) × target + k × old. For example, k 0.75, target 1 and old 0 give 0.25.
    const int32_t lag[3] = {2, 4, 6};
    for (int32_t c = MISSILE_ALPHA; c <= MISSILE_GAMMA; ++c) {
        const float k = real[lag[c - MISSILE_ALPHA]];
        v.afControl[c] = (1.0f - k) * v.afTarget[c] + k * v.afControl[c];
    }
    Real32x9& o = OrientationOf(missile);
    if (v.afControl[MISSILE_ALPHA] != 0.0f || v.afControl[MISSILE_BETA] != 0.0f ||
        v.afControl[MISSILE_GAMMA] != 0.0f) {
        Real32x9 turn;
        // Alpha turns by real[1] degrees and gamma by real[5] degrees at full control, converted
        // to radians. The two turns are applied in that order.
        Real32x9_CreateAlpha(&turn, v.afControl[MISSILE_ALPHA] * real[1] * REAL32_PI / 180.0f);
        Turn(&o, turn);
        Real32x9_CreateGamma(&turn, v.afControl[MISSILE_GAMMA] * real[5] * REAL32_PI / 180.0f);
        Turn(&o, turn);
    }
    Physics& p = v.tPhysicsObj.tPhysics;
    // Once fuel is spent, the missile tumbles each run by three small random angles.
    if (m->fFuel == 0.0f) {
        Random* r = &Missile_t.tRandomState;
        const float r1 = Random_GetRandomNumberReal32(r);
        const float r2 = Random_GetRandomNumberReal32(r);
        const float r3 = Random_GetRandomNumberReal32(r);
        Real32x9 tumble;
        Real32x9_Create(&tumble, (r1 - 0.5f) * 0.1f, (r2 - 0.7f) * 0.1f, (r3 - 0.3f) * 0.1f);
        Turn(&o, tumble);
    }
    // Thrust pushes along y with thrust × real[7] × gravity, and only while fuel remains.
    if (thrust != 0.0f && m->fFuel != 0.0f) {
        PhysicsPointForce f{{0.0f, thrust * real[7] * PHYSICSOBJ_GRAVITY, 0.0f}, {0.0f, 0.0f, 0.0f}};
        Physics_AddPointForce(&p, &f);
    }
    // fFuelUse is already divided by 30 when the type is parsed. Fuel stops at 0, which then ends
    // both thrust and smoke.
    m->fFuel -= block->fFuelUse;
    if (m->fFuel < 0.0f) m->fFuel = 0.0f;
    // An idle object skips air resistance and the physics update.
    if (PhysicsObj_IsIdle(missile)) return;
    if (block->tVehicle.nWings > 0) {
        const Real32x3 air = {-p.vVelocity.x, -p.vVelocity.y, -p.vVelocity.z};
        Wing_ApplyAirResistance(m->atWing, block->tVehicle.nWings, WING_AIR_FACTOR, &p, &o, &air);
    }
    // The missile, its shooter and its second task go into the filter for the weapon-collision
    // event used by the update.
    WeaponCollisionFilter filter{1, {missile, TaskOf(m->ptShooter), TaskOf(m->ptSecond)}, 1.0f};
    PhysicsObj_Update(missile, PHYSICSOBJ_GRAVITY, 0.95f, 0.92f, WorldOf(missile),
                      GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter);
}

// ---- Run ----

void* Missile_RunHandler(QTask* missile) {
    Missile* m = Missile_Get(missile);
    const MissileTypeBlock* block = TypeOf(missile);
    // A live target task refreshes the target point every run. A dead one leaves the last known
    // point in place.
    if (QTask* target = TaskOf(m->ptTargetQTask)) m->vTarget = PositionOf(target);
    // A missile without a type block falls to the default case, so its steering targets are not
    // changed.
    switch (block ? block->eMissileType : MISSILE_TYPE_BOMB) {
        case MISSILE_TYPE_MISSILE_DIRECT: Missile_MoveDirectCB(missile); break;
        case MISSILE_TYPE_HIND_HELICOPTER:
            // A zero offset means the hind missile was launched without a target point.
            if (IsZero(m->vLaunchOffset))
                Missile_MoveDirectCB(missile);
            else
                Missile_MoveHindCB(missile);
            break;
        case MISSILE_TYPE_MISSILE_BALLISTIC: Missile_MoveBallisticCB(missile, &m->vTarget); break;
        case MISSILE_TYPE_MISSILE_ANTITANK: Missile_MoveAntiTankCB(missile, &m->vTarget); break;
        case MISSILE_TYPE_MISSILE_KEYBOARD: Missile_MoveKeyboardCB(missile); break;
        default: break;
    }
    if (m->fFuel != 0.0f && block && block->eSmoke != 0) Missile_AddSmoke(missile);
    Missile_Move(missile);
    Missile_UpdateSound(missile);
    Vehicle_Run(missile);
    QTask_TriggerQTaskEventChildrenNoContext(missile, QTASK_EVENT_RUN);
    // Any contact explodes the missile, and the early return stops further work on the deleted
    // task.
    if (m->tVehicle.tPhysicsObj.nContacts != 0) {
        Explode(missile);
        QTask_Delete(missile);
        return nullptr;
    }
    // Only on ticks whose MISSILE_GROUND_CHECK_MASK bits are zero, the missile is deleted when no
    // ground lies within MISSILE_GROUND_DROP.
    if ((LevelTick() & MISSILE_GROUND_CHECK_MASK) == 0 && !GroundBelow(missile, MISSILE_GROUND_DROP).isHit)
        QTask_Delete(missile);
    return nullptr;
}

void* Missile_DeleteHandler(QTask* missile) {
    Missile* m = Missile_Get(missile);
    Vehicle_Delete(missile);
    // The trail lives on until its particles die.
    ReleaseRef(&m->tSmoke.ptSystem);
    ReleaseRef(&m->ptShooter);
    ReleaseRef(&m->ptSecond);
    ReleaseRef(&m->ptTargetQTask);
    // Unlike the trail, the sound task is deleted along with its reference.
    QTask_DeleteQTaskAndQTaskRefSafe(&m->ptSound);
    if (World* world = WorldOf(missile)) World_RemoveDynCubeObj(world, missile);
    RigidDynCubeObj_SetLODVirModel(missile, nullptr);
    return nullptr;
}

// ---- Editor placement, types, weapons, save games ----

void* Missile_UpdateInternalDataHandler(QTask* missile, void*) {
    Missile* m = Missile_Get(missile);
    PhysicsObj& p = m->tVehicle.tPhysicsObj;
    // Re-applies an edited placement. It stores the start orientation, checks the model, rebuilds
    // attach objects, resets thrust to fOriginalThrust, moves to the placed position and notifies
    // the container's children.
    p.mStartOrientation = OrientationOf(missile);
    // Terminates the field before it is used as a name.
    p.zModel[MISSILE_MODEL_SIZE - 1] = 0;
    LODVirModel* slot = p.zModel[0] ? MTP_GetLODVirModelExists(p.zModel) : nullptr;
    Vehicle_DeleteAttachObjects(missile);
    if (!slot) {
        // Unknown names are wrapped once, so "abc" becomes "** abc **". A second character of '*'
        // marks an already wrapped name, which is left alone.
        if (p.zModel[0] && p.zModel[1] != '*') {
            // The marked name is cut to fit the field.
            char shown[MISSILE_MODEL_SIZE + 6];
            std::snprintf(shown, sizeof shown, "** %s **", p.zModel);
            std::memcpy(p.zModel, shown, MISSILE_MODEL_SIZE - 1);
            p.zModel[MISSILE_MODEL_SIZE - 1] = 0;
        }
    } else {
        RigidDynCubeObj_SetLODVirModel(missile, slot);
        PhysicsObj_Init(missile, PhysicsObjType_FindType(p.zModel));
    }
    m->tVehicle.afControl[MISSILE_THRUST] = m->tVehicle.afTarget[MISSILE_THRUST] = m->tVehicle.fOriginalThrust;
    PhysicsObj_MoveTo(missile, WorldOf(missile), &p.vPlacedPosition);
    Vehicle_CreateAttachObjects(missile);
    if (QTask* container = ModelObj_Get(missile)->ptContainer)
        QTask_TriggerQTaskEventChildren(container, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return nullptr;
}

void* Missile_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Missile_t.ptParameterList;
    return nullptr;
}

void* Missile_ParsePhysicsObjTypeHandler(QTask* missile, void* context) {
    // The vehicle fields are parsed first and advance nNextArg. Then come the smoke mode, type,
    // fuel, fuel use (divided by 30), an unused value, start and end size (times 4096), interval,
    // lifetime, sprite and sound.
    Vehicle_ParsePhysicsObjTypeHandler(missile, context);
    auto* request = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<MissileTypeBlock*>(request->pExtension);
    ScriptArgs* args = request->ptArgs;
    int32_t& i = request->nNextArg;
    const auto real = [&]() { return static_cast<float>(Script_EvalArgFloat(args, i++)); };
    block->eSmoke = Script_EvalArgInt(args, i++);
    block->eMissileType = Script_EvalArgInt(args, i++);
    block->fFuel = real();
    block->fFuelUse = real() / 30.0f;
    block->fUnused = real();
    block->fSmokeStartSize = real() * 4096.0f;
    block->fSmokeEndSize = real() * 4096.0f;
    block->fSmokeInterval = real();
    block->fSmokeLifeTime = real();
    char sprite[MISSILE_SPRITE_SIZE] = {};
    Script_EvalArgString(args, i++, sprite, sizeof sprite);
    // Starts with no sprite, so a long or empty name leaves the trail without one.
    block->ptSmokeSprite = nullptr;
    // The registry takes short names only and stops on longer ones.
    if (std::strlen(sprite) >= static_cast<size_t>(GAMEFUNCTIONS_ITEM_NAME_LENGTH))
        LDebug_Warning("Missile: smoke sprite \"%s\" is too long; the trail has none", sprite);
    else if (sprite[0])
        block->ptSmokeSprite = GameFunctions_RegisterGameSprite(sprite);
    Script_EvalArgString(args, i++, block->zSound, sizeof block->zSound);
    return nullptr;
}

void* Missile_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(MissileTypeBlock));
    return nullptr;
}

// Not linked: the type's block goes with the table like any other.
void* Missile_PhysicsObjTypeDeleteHandler(QTask* missile, void* context) {
    return QTask_TriggerBaseHandler(missile, Vehicle_GetQTaskType(), PhysicsObjType_GetPhysicsObjTypeDeleteEvent(),
                                    context);
}

void* Missile_WeaponCollisionEvaluateHandler(QTask*, void* context) {
    // Clears the hit flag whenever a missile is evaluated; a null context is ignored.
    if (context) static_cast<WeaponCollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

void* Missile_CollisionEvalEvent(QTask*, void* context) {
    // Clears the hit flag for every collision check that asks about a missile.
    if (context) static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

void* Missile_CreateWeaponTypeParametersHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    QTask* task = QTask_NewFn(nullptr, Missile_t.eParameters, nullptr);
    auto* parameters = reinterpret_cast<MissileParameters*>(task);
    // Takes the model from the parent's tag, or the default when there is no parent or no string.
    // The name is cut to fit zModel.
    const char* model = c->ptParent ? TagItem_FindString16Value(c->ptParent, kModelTag, 1, kDefaultModel) : nullptr;
    std::snprintf(parameters->zModel, sizeof parameters->zModel, "%s", model ? model : kDefaultModel);
    parameters->anUnused[0] = parameters->anUnused[1] = 0;
    c->ptCreated = task;
    return nullptr;
}

void* Missile_CreateProjectileHandler(QTask*, void* context) {
    const auto* r = static_cast<const ProjectileRequest*>(context);
    if (!r || !r->pvPosition || !r->pmOrientation) return nullptr;
    const QTask* parameters = r->ptParameters;
    // Parameters of another type give the default model. No target point is passed, so the target
    // task, or for a hind missile direct flight, decides the path.
    const char* model = parameters && parameters->nType == Missile_t.eParameters
                            ? reinterpret_cast<const MissileParameters*>(parameters)->zModel
                            : kDefaultModel;
    Missile_New(Level_GetDynamicQTask(), r->ptOperator, r->ptOwner, r->pvPosition, r->pmOrientation, r->fSpeed,
                nullptr, r->ptTarget, model, r->ptWeaponType);
    return nullptr;
}

void* Missile_DeSerializeDoneHandler(QTask* missile, void*) {
    // A missile restored from a save is removed together with its live trail.
    if (QTask* system = TaskOf(Missile_Get(missile)->tSmoke.ptSystem)) QTask_Delete(system);
    QTask_Delete(missile);
    return nullptr;
}

void Missile_Open() {
    MissileModule& m = Missile_t;
    // Creates the Missile type under Vehicle and the MissileParameters type under the weapon-type
    // parameters, then links the handlers.
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("Missile", sizeof(Missile), Vehicle_GetQTaskType(), 0);
    m.eParameters = QTask_NewQTaskType("MissileParameters", sizeof(MissileParameters),
                                       WeaponTypeParameters_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Missile_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Missile_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Missile_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), Missile_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  Missile_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  Missile_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  Missile_GetGetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  Missile_WeaponCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObj_GetMoveQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, Missile_CollisionEvalEvent);
    QTask_LinkQTaskEventHandlerFn(type, WeaponType_GetCreateParametersQTaskEvent(),
                                  Missile_CreateWeaponTypeParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, Weapon_GetCreateProjectileQTaskEvent(), Missile_CreateProjectileHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeDoneQTaskEvent(), Missile_DeSerializeDoneHandler);

    // Editor parameters are the placed position, orientation and model name, each at its offset
    // inside Missile.
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, offsetof(Missile, tVehicle.tPhysicsObj.vPlacedPosition),
                                      Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Missile, tVehicle.tPhysicsObj.tRigid.tModelObj.mOrientation),
                                      Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Missile, tVehicle.tPhysicsObj.zModel),
                                                   Level_GetParameterTypeString16(), "Model", 7, nullptr);
    Script_RegisterConst(kTypeConstant, type);
    for (size_t i = 0; i < sizeof kConstants / sizeof kConstants[0]; ++i)
        Script_RegisterConst(kConstants[i], kConstantValues[i]);
    // Seeds the shared random state that smoke and tumbling draw from.
    Random_InitState(&m.tRandomState);
    m.tSmokeList.reserve(32);
}

void Missile_Close() {
    MissileModule& m = Missile_t;
    // Smoke is deleted first, while the list's references are still valid.
    Missile_DeleteAllSmoke();
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    for (const char* name : kConstants)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    ParameterList_Delete(m.ptParameterList);
    if (m.eParameters != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eParameters);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resets every field so that a later Missile_Open starts from the defaults.
    m = MissileModule{};
}
