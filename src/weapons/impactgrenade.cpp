/*
 * A grenade that flies under gravity and drag until it strikes something, then explodes. A weapon
 * type gets an ImpactGrenadeParameters task holding the model, damage and radius read from its tag
 * items; the create-projectile event turns a request and those parameters into a grenade through
 * ImpactGrenade_New. Each run tick moves the grenade, traces the segment it covered against the
 * world, and on a hit explodes and deletes it; otherwise it moves it in the world and adds a smoke
 * puff. The grenade holds references to its handler, owner, operator and smoke system, all
 * released on delete.
 */
#include "weapons/impactgrenade.h"

#include <cstdio>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/serialize.h"
#include "level/tagitem.h"
#include "models/mtp.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"
#include "weapons/weaponspeed.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_IMPACTGRENADE";
// Applied before drag each tick: from rest v.z becomes -35.68, then -35.50 after drag.
constexpr float kGravityPerTick = 35.68071f; // 7.84 m/s² in units per tick²
constexpr float kDrag = 0.995f;
constexpr float kSmokeSize = 614.4f;
constexpr float kSmokeRange = 819200.0f;
constexpr int32_t kSmokeFlags = 0x1000008;
constexpr float kSmokeGrowth = 0.1f;
constexpr int32_t kSmokeCapacity = 20;
constexpr int32_t kSmokeDelay = 7;
constexpr int32_t kSmokeLife = 7;

struct ImpactGrenadeModule {
  QTaskType eType = QTASK_TYPE_UNDEFINED;
  QTaskType eParameters = QTASK_TYPE_UNDEFINED;
  GameSpriteItem *ptSmoke = nullptr;
};
ImpactGrenadeModule ImpactGrenade_t;

// A null reference, or one whose task is gone, yields null.
QTask *TaskOf(const QReference *r) {
  return r ? QReference_GetQTask(r) : nullptr;
}
void ReleaseRef(QReference **r) {
  if (*r)
    QTask_DeleteQTaskRef(*r);
  *r = nullptr;
}
QReference *RefTo(QTask *task) {
  return task ? QTask_NewQTaskRef(task) : nullptr;
}
World *WorldOf(QTask *task) {
  // The world of the grenade's cube when it is in one, else its model's world.
  const DynCubeObj *d = DynCubeObj_Get(task);
  return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}
// Draws from the game state's shared random state.
float Draw() { return Random_GetRandomNumberReal32(GameState_GetRandomState()); }

void MakeSmokeTrail(ImpactGrenade *g) {
  QTask *parent = Level_GetDynamicQTask();
  if (!parent)
    return;
  const Real32x3 still{0.0f, 0.0f, 0.0f};
  const Real32x3 colour{127.0f, 127.0f, 127.0f};
  GameSpriteItem *sprite = ImpactGrenade_t.ptSmoke;
  // Parented to the level's dynamic task rather than to the grenade, and set to destruct itself.
  QTask *system = Particle2DDynCubeObj_New(
      parent, GameState_GetWorld(), sprite ? &sprite->tSprite : nullptr, &still,
      &colour, kSmokeSize, kSmokeSize, kSmokeRange, kSmokeFlags, 0,
      kSmokeGrowth, 0.0f, kSmokeCapacity, nullptr);
  if (!system)
    return;
  Particle2DDynCubeObj_SetDestruct(system, 1);
  g->ptSmoke = QTask_NewQTaskRef(system);
}

void AddSmoke(ImpactGrenade *g) {
  QTask *system = TaskOf(g->ptSmoke);
  if (!system)
    return;
  const Real32x3 rise{0.0f, 0.0f,
                      Weapon_KmhToUnitsPerTick(0.15f + 0.75f * Draw())};
  const float intensity = 0.35f + 0.35f * Draw();
  const float spin = (2.0f * Draw() - 1.0f) * 0.05235988f + 0.012799082f;
  Particle2DDynCubeObj_AddParticle(system, &g->vPosition, &rise, intensity,
                                   spin, 0.0f, 1.0f, kSmokeDelay, kSmokeLife);
}

void Explode(ImpactGrenade *g, const TraceLinesResult *hit) {
  // Half the radius in metres, in world units: a radius of 2 gives 2 × 4096 × 0.5 = 4096.
  const float radius = g->fExplosionRadius * 4096.0f * 0.5f;
  Explosion0_New(&hit->vHitPoint, 1, 1, g->fExplosionDamage, radius, radius,
                 4096.0f, 3, 1, hit, "1009_01_1", "explo_proxy",
                 AIEVENT_EXPLOSION, 0x402, 307200.0f, nullptr,
                 TaskOf(g->ptOperator), 0);
}

} // namespace

void *ImpactGrenade_CreateHandler(QTask *grenade, void *) {
  RigidDynCubeObj_Init(nullptr, grenade, nullptr);
  ImpactGrenade *g = ImpactGrenade_Get(grenade);
  // Registers the grenade with the cutscene delete list; the delete handler removes it from that
  // list.
  GameFunctions_RegisterCutsceneDeleteIfRoom(grenade);
  if (World *world = World_ptActiveWorld) {
    ModelObj_Get(grenade)->ptWorld = world;
    World_RegisterDynCubeObjFirstTimeRadius(
        world, grenade, &QObj_Get(grenade)->vPosition,
        RigidDynCubeObj_GetRadius(grenade), 2);
  }
  g->vPosition = QObj_Get(grenade)->vPosition;
  g->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
  // ImpactGrenade_New sets its own values for these fields after QTask_NewFn returns.
  g->ptWeaponHandler = g->ptOperator = g->ptOwner = g->ptSmoke = nullptr;
  g->fExplosionRadius = 1.0f;
  g->fExplosionDamage = 1.0f;
  g->nTicks = 0;
  // The trail is made here, so every grenade has one unless the level or particle system is
  // missing.
  MakeSmokeTrail(g);
  return nullptr;
}

void *ImpactGrenade_RunHandler(QTask *grenade) {
  ImpactGrenade *g = ImpactGrenade_Get(grenade);
  Real32x3 &v = g->vVelocity;
  v.z -= kGravityPerTick;
  // Drag scales every component, so horizontal speed also decays by half a percent per tick.
  v = Real32x3{v.x * kDrag, v.y * kDrag, v.z * kDrag};
  const Real64x3 from = g->vPosition;
  g->vPosition = Real64x3{from.x + v.x, from.y + v.y, from.z + v.z};
  World *world = WorldOf(grenade);
  if (world) {
    // The grenade itself, its handler and its owner are excluded, so a grenade cannot strike
    // whoever fired it at launch.
    WeaponCollisionFilter filter{
        1, {grenade, TaskOf(g->ptWeaponHandler), TaskOf(g->ptOwner)}, 1.0f};
    TraceLinesResult hit{};
    // Traces only the segment covered this tick, from the old position to the new one.
    World_TraceLines(world, &hit, &from, &g->vPosition, 1,
                     GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                     &filter, 0xFFFFFFFFu);
    if (hit.isHit) {
      // The explosion is at the hit point, not at the new position past it.
      Explode(g, &hit);
      QTask_Delete(grenade);
      return nullptr;
    }
  }
  // Nothing bounds a miss's flight otherwise: one fired out of the world would
  // live for ever.
  if (++g->nTicks >= IMPACTGRENADE_MAX_TICKS) {
    QTask_Delete(grenade);
    return nullptr;
  }
  // The position is published only when the grenade survives the tick.
  QObj_Get(grenade)->vPosition = g->vPosition;
  if (world)
    World_MoveDynCubeObjRadius(world, grenade, &g->vPosition,
                               RigidDynCubeObj_GetRadius(grenade));
  AddSmoke(g);
  return nullptr;
}

void *ImpactGrenade_DeleteHandler(QTask *grenade) {
  ImpactGrenade *g = ImpactGrenade_Get(grenade);
  // The trail lives on until its particles die.
  ReleaseRef(&g->ptSmoke);
  ReleaseRef(&g->ptWeaponHandler);
  ReleaseRef(&g->ptOperator);
  ReleaseRef(&g->ptOwner);
  if (QTaskList *cut = GameFunctions_GetCutsceneDeleteQTaskList())
    QTaskList_RemoveSafe(cut, grenade);
  // The world is looked up before the model is cleared.
  if (World *world = WorldOf(grenade))
    World_RemoveDynCubeObj(world, grenade);
  RigidDynCubeObj_SetLODVirModel(grenade, nullptr);
  return nullptr;
}

void *ImpactGrenade_CreateParametersHandler(QTask *, void *context) {
  auto *c = static_cast<WeaponTypeCreateParametersContext *>(context);
  // Parented to the weapon type task, whose tag items supply the values; each defaults to 1.0 and
  // the model to empty.
  QTask *task = QTask_NewFn(c->ptParent, ImpactGrenade_t.eParameters, nullptr);
  auto *p = reinterpret_cast<ImpactGrenadeParameters *>(task);
  QTask *owner = c->ptParent;
  const char *model =
      owner ? TagItem_FindString16Value(owner, "Model Name", 1, "") : nullptr;
  // Copied with truncation to the buffer size.
  std::snprintf(p->zModel, sizeof p->zModel, "%s", model ? model : "");
  p->fExplosionDamage = owner
                            ? TagItem_FindReal32Value(owner, "Explosion Damage",
                                                      1, 1.0f, 1, 0.0f, 1.0f)
                            : 1.0f;
  p->fExplosionRadius = owner
                            ? TagItem_FindReal32Value(owner, "Explosion Radius",
                                                      1, 1.0f, 0, 0.0f, 0.0f)
                            : 1.0f;
  c->ptCreated = task;
  return nullptr;
}

void *ImpactGrenade_CreateProjectileHandler(QTask *, void *context) {
  const auto *r = static_cast<const ProjectileRequest *>(context);
  if (!r || !r->pvPosition || !r->pmAim || !r->pmOrientation)
    return nullptr;
  const char *model = "";
  float radius = 1.0f, damage = 1.0f;
  if (r->ptParameters &&
      r->ptParameters->nType == ImpactGrenade_t.eParameters) {
    const auto *p =
        reinterpret_cast<const ImpactGrenadeParameters *>(r->ptParameters);
    model = p->zModel;
    radius = p->fExplosionRadius;
    damage = p->fExplosionDamage;
  }
  // Speed times 4096 over 30: a speed of 60 gives 8192.
  const float speed = r->fSpeed * 4096.0f / 30.0f;
  const Real32x9 &a = *r->pmAim;
  // The direction is the aim matrix's second column (m01, m11, m21), scaled by the speed.
  const Real32x3 v{a.m01 * speed, a.m11 * speed, a.m21 * speed};
  ImpactGrenade_New(Level_GetDynamicQTask(), r->ptHandler, r->ptOwner,
                    r->ptOperator, r->pvPosition, r->pmOrientation, &v, model,
                    radius, damage);
  return nullptr;
}

// Impact grenades are not restored from save games.
void *ImpactGrenade_DeSerializeDoneHandler(QTask *grenade, void *) {
  ImpactGrenade *g = ImpactGrenade_Get(grenade);
  // Unlike the delete handler, this also deletes the smoke system, so nothing of a loaded grenade
  // remains.
  if (QTask *system = TaskOf(g->ptSmoke))
    QTask_Delete(system);
  ReleaseRef(&g->ptSmoke);
  QTask_Delete(grenade);
  return nullptr;
}

QTaskType ImpactGrenade_GetQTaskType() { return ImpactGrenade_t.eType; }
QTaskType ImpactGrenadeParameters_GetQTaskType() {
  return ImpactGrenade_t.eParameters;
}

QTask *ImpactGrenade_New(QTask *parent, WeaponHandler *handler, QTask *owner,
                         QTask *operatorTask, const Real64x3 *position,
                         const Real32x9 *orientation, const Real32x3 *velocity,
                         const char *model, float explosionRadius,
                         float explosionDamage) {
  // Returns null before ImpactGrenade_Open or when any position, orientation or velocity is
  // missing.
  if (ImpactGrenade_t.eType == QTASK_TYPE_UNDEFINED || !position ||
      !orientation || !velocity)
    return nullptr;
  QTask *grenade = QTask_NewFn(parent, ImpactGrenade_t.eType, nullptr);
  if (!grenade)
    return nullptr;
  ImpactGrenade *g = ImpactGrenade_Get(grenade);
  g->ptWeaponHandler = RefTo(handler ? &handler->tQTask : nullptr);
  g->ptOwner = RefTo(owner);
  g->ptOperator = RefTo(operatorTask);
  g->vPosition = *position;
  g->vVelocity = *velocity;
  g->fExplosionRadius = explosionRadius;
  g->fExplosionDamage = explosionDamage;
  ModelObj_Get(grenade)->mOrientation = *orientation;
  // An empty model name leaves the grenade without a model.
  if (model && model[0])
    RigidDynCubeObj_SetLODVirModel(grenade, MTP_GetLODVirModelExists(model));
  QObj_Get(grenade)->vPosition = *position;
  // Moves it to the given position in its world at once.
  if (World *world = WorldOf(grenade))
    World_MoveDynCubeObjRadius(world, grenade, position,
                               RigidDynCubeObj_GetRadius(grenade));
  return grenade;
}

void ImpactGrenade_Open() {
  ImpactGrenadeModule &m = ImpactGrenade_t;
  const QTaskType t = m.eType =
      QTask_NewQTaskType("ImpactGrenade", sizeof(ImpactGrenade),
                         RigidDynCubeObj_GetQTaskType(), 0);
  // Derived from the weapon type parameters type, so weapon types can hold it as their parameters.
  m.eParameters = QTask_NewQTaskType("ImpactGrenadeParameters",
                                     sizeof(ImpactGrenadeParameters),
                                     WeaponTypeParameters_GetQTaskType(), 0);
  QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE,
                                ImpactGrenade_CreateHandler);
  QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN,
                                         ImpactGrenade_RunHandler);
  QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE,
                                         ImpactGrenade_DeleteHandler);
  // Uses the shared weapon collision handler, so other traces can filter grenades too.
  QTask_LinkQTaskEventHandlerFn(
      t, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
      GameFunctions_WeaponCollisionEvaluateHandler);
  QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(),
                                ImpactGrenade_CreateParametersHandler);
  QTask_LinkQTaskEventHandlerFn(t, Weapon_GetCreateProjectileQTaskEvent(),
                                ImpactGrenade_CreateProjectileHandler);
  QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeDoneQTaskEvent(),
                                ImpactGrenade_DeSerializeDoneHandler);
  Script_RegisterConst(kTypeConstant, t);
  m.ptSmoke = GameFunctions_RegisterGameSprite("smoke1.spr");
}

void ImpactGrenade_Close() {
  ImpactGrenadeModule &m = ImpactGrenade_t;
  Symbol *symbol = nullptr;
  if (Symbol_Find(kTypeConstant, &symbol))
    Script_RemoveSymbol(kTypeConstant);
  // The parameters type is deleted before the grenade type, the reverse of the order in which Open
  // creates them.
  if (m.eParameters != QTASK_TYPE_UNDEFINED)
    QTask_DeleteQTaskType(m.eParameters);
  if (m.eType != QTASK_TYPE_UNDEFINED)
    QTask_DeleteQTaskType(m.eType);
  m = ImpactGrenadeModule{};
}
