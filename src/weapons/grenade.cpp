/*
 * Runs thrown grenades as physics-object tasks. Grenade_Open registers the Grenade and
 * GrenadeParameters task types, links their event handlers and script constants, and Grenade_Close
 * undoes all of that. A weapon's fire triggers the create-projectile handler, which turns the aim
 * into a velocity and calls Grenade_New. Each run event then counts the fuse down and moves the
 * grenade; once the fuse is 0 the grenade explodes, hands off to a flash-bang, or smokes until it
 * deletes itself. In single player every grenade simulates itself. In a network game the machine
 * with network ID 0 simulates and sends UPGR packets, and every other machine follows a spline fed
 * by Grenade_HandleUpdatePacket. Each live grenade sits in the module list, which caps how many
 * exist and lets packets find a grenade by its network ID.
 */
#include "weapons/grenade.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "level/parameterenumlist.h"
#include "level/serialize.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "humans/spline.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "weapons/flashbang.h"
#include "weapons/projectilelauncher.h"
#include "weapons/smoke.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Script constant for the Grenade task type; Grenade_Close removes the symbol under this same
// name.
constexpr char kTypeConstant[] = "TASKTYPE_GRENADE";
// Registered as script constants with values 0, 1 and 2 in this order, matching the
// GRENADE_EXPLOSIONTYPE_ values; the enum list built in Grenade_Open matches them by pattern.
constexpr const char* kKindNames[3] = {"GRENADE_EXPLOSIONTYPE_NORMAL", "GRENADE_EXPLOSIONTYPE_FLASHBANG",
                                       "GRENADE_EXPLOSIONTYPE_SMOKE"};
constexpr int32_t kUpgrCode = 0x55504752;  // "UPGR"
constexpr int32_t kAIEventGrenadeThrown = 16;
constexpr int32_t kAIEventGrenadeLand = 17;
// Reach of the ground search below the grenade, passed as the drop to World_GetNextZNoMaterial; at
// the 4096 units per metre used for the metre fields below, this is one metre.
constexpr double kGroundProbe = -4096.0;
// Radius of the smoke-area event sphere: 12288 units, which is 3 metres at 4096 units per metre.
constexpr float kSmokeAreaRadius = 12288.0f;
constexpr uint32_t kSmokeAreaGroups = 0x20000000u;
// A grenade out of contact for this many level ticks since its last heard bounce may play the
// bounce sound again on its next contact.
constexpr int32_t kBounceQuietTicks = 11;
// Minimum Timer_Read gap, in milliseconds, between two contact-forced sends in Step; this is one
// more than GRENADE_UPDATE_INTERVAL.
constexpr int32_t kForcedSendGap = 151;

// Module-wide state. Grenade_Open sets it and Grenade_Close resets it to these defaults; the two
// event fields may be filled earlier by their getters.
struct GrenadeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eParameters = QTASK_TYPE_UNDEFINED;
    QTaskList* ptList = nullptr;
    QTaskEvent eSmokeArea = QTASK_EVENT_NULL;
    QTaskEvent eHeldTime = QTASK_EVENT_NULL;
    ParameterEnumList tKinds{};
    bool isKindsAllocated = false;
    // Next network id to hand out; it wraps in Grenade_GetNextTaskID.
    uint8_t nNextID = 0;
    // Limits the pool-full warning to once per opening of the module.
    bool isFullWarned = false;
};
GrenadeModule Grenade_t;

QTask* TaskOf(const QReference* r) { return r ? QReference_GetQTask(r) : nullptr; }
// Deletes a held reference and nulls the slot, so a second call, or a call on an empty slot, does
// nothing.
void ReleaseRef(QReference** r) {
    if (*r) QTask_DeleteQTaskRef(*r);
    *r = nullptr;
}
Real64x3& PositionOf(QTask* task) { return QObj_Get(task)->vPosition; }
// Uses the world of the grenade's dyn cube when it has one, and otherwise the model's world set in
// the create handler.
World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}
// Uses the level flow's tick count when a level flow exists, and otherwise the flow clock's, so
// bounce timing has a clock either way.
int32_t LevelTick() { return LevelFlow_ptLevelFlow ? LevelFlow_ptLevelFlow->nTick : FlowClock_GetTicks(); }

// The grenade data of the physics type given to PhysicsObj_Init; null before then, or when the
// type carries no extension.
const GrenadeTypeData* KindData(QTask* grenade) {
    const PhysicsObjType* type = Grenade_Get(grenade)->tPhysicsObj.ptType;
    return type ? static_cast<const GrenadeTypeData*>(type->pExtension) : nullptr;
}
// Returns -1 without type data. That value matches none of the three kinds, so such a grenade
// neither explodes, flashes nor smokes when its fuse runs out; it just keeps moving.
int32_t KindOf(QTask* grenade) {
    const GrenadeTypeData* d = KindData(grenade);
    return d ? d->eExplosionType : -1;
}

// The weapon type a parameter task belongs to: the nearest ancestor of that type.
QTask* WeaponAncestor(QTask* task) {
    for (QTask* t = task; t; t = t->ptParent)
        if (QTask_IsQTaskTypeDerived(t->nType, WeaponType_GetQTaskType())) return t;
    return task;
}

// Plays nothing when the level has no dynamic task or the sound cannot be made.
void PlaySoundAt(const char* name, const Real64x3* position) {
    QTask* parent = Level_GetDynamicQTask();
    if (parent)
        if (QTask* sound = SoundSys_NewSoundFn(parent, name)) SoundSys_SetSoundPosition(sound, position);
}

// The velocity travels bit for bit in the three data words, as floats reinterpreted as int32, so a
// receiver can recover it with the reverse cast.
void SendAIEvent(QTask* grenade, int32_t kind, int32_t flags, float range) {
    Grenade* g = Grenade_Get(grenade);
    HumanAIEventInfo info{};
    info.eType = kind;
    info.iTeam = -1;
    info.nFlags = flags;
    info.fRange = range;
    info.pvPosition = &PositionOf(grenade);
    info.ptRelated = grenade;
    const Real32x3& v = g->tPhysicsObj.tPhysics.vVelocity;
    info.anData[0] = std::bit_cast<int32_t>(v.x);
    info.anData[1] = std::bit_cast<int32_t>(v.y);
    info.anData[2] = std::bit_cast<int32_t>(v.z);
    HumanAI_SendEvent(&info);
}

// Returns the zero-initialised result unchanged when the grenade has no world.
// Grenade_NoHitHandler is linked to the evaluate event passed here, so the search passes through
// any grenade it meets, this one included.
TraceLinesResult GroundBelow(QTask* grenade) {
    TraceLinesResult result{};
    World* world = WorldOf(grenade);
    if (!world) return result;
    const Real64x3 at = PositionOf(grenade);
    double drop = kGroundProbe;
    CollisionFilter filter{1, grenade};
    World_GetNextZNoMaterial(world, &result, &at, 1, &drop, GameFunctions_GetGetNextZEvaluateQTaskEvent(), &filter,
                             0xFFFFFFFFu);
    return result;
}

// Starts from default values and uses the weapon's values only when slot 0's launcher currently
// fires grenades and its projectile parameters are GrenadeParameters. The metre radius and falloff
// are then scaled by 4096; for example the 5 m default radius becomes 20480 units, the same as the
// fallback.
void Explode(QTask* grenade, const TraceLinesResult* ground) {
    Grenade* g = Grenade_Get(grenade);
    float damage = 1.0f, radius = 20480.0f, falloff = 0.0f;
    const ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(g->ptWeaponType, 0);
    const QTask* p = l && l->eProjectileInUse == int32_t(Grenade_t.eType) ? ProjectileLauncher_GetProjectileParameters(l)
                                                                          : nullptr;
    if (p && p->nType == Grenade_t.eParameters) {
        const auto* gp = reinterpret_cast<const GrenadeParameters*>(p);
        damage = gp->fExplosionDamageFactor;
        radius = gp->fExplosionRadius * 4096.0f;
        falloff = gp->fExplosionFalloff * 4096.0f;
    }
    const Real64x3 at = PositionOf(grenade);
    Explosion0_New(&at, 1, 1, damage, radius, falloff, 6144.0f, 3, 1, ground, "1009_01_1", "explo_grenade",
                   AIEVENT_EXPLOSION, 0x402, 204800.0f, nullptr, TaskOf(g->ptThrower), 1);
}

// Smoke: false once the grenade is gone.
bool Smoke(QTask* grenade) {
    Grenade* g = Grenade_Get(grenade);
    // The first acting tick only plays the sound and starts the smoke, then returns. If Smoke_New
    // fails, ptSmoke stays null and the next call tries again without counting a smoke tick.
    if (!g->ptSmoke) {
        PlaySoundAt("explo_smoke", &PositionOf(grenade));
        const Real32x3 grey = {0.5f, 0.5f, 0.5f};
        if (QTask* s = Smoke_New(grenade, &PositionOf(grenade), 0.5f, 0.0f, 30, 1.0f, REAL32_PI, 0.1f, 0.5f, &grey,
                                 4.0f, 2.0f, 0, 3, 1.0f, 0.6f, 0.0f, 0.0f, 1.0f, 6.0))
            g->ptSmoke = QTask_NewQTaskRef(s);
        return true;
    }
    // At 30 ticks a second the smoke-area event fires every second. Generation stops after 900
    // ticks (30 s), and smoke and grenade are deleted after 1080 ticks (36 s).
    ++g->nSmokeTicks;
    if (g->nSmokeTicks % 30 == 0) {
        GrenadeSmokeArea area{PositionOf(grenade), kSmokeAreaRadius};
        if (World* world = WorldOf(grenade))
            World_TriggerQTaskEventSphere(world, Grenade_t.eSmokeArea, &area, &area.vCentre, area.fRadius,
                                          kSmokeAreaGroups);
    }
    if (g->nSmokeTicks > GRENADE_SMOKE_TICKS)
        if (QTask* s = TaskOf(g->ptSmoke)) Smoke_SetGenerateFactor(s, 0.0);
    if (g->nSmokeTicks > GRENADE_SMOKE_LIFE_TICKS) {
        if (QTask* s = TaskOf(g->ptSmoke)) QTask_Delete(s);
        QTask_Delete(grenade);
        return false;
    }
    return true;
}

// Returns early until nNextSendTime is reached. The velocity sent is this tick's position change
// times 30 ticks a second; for example, a move of 100 units in one tick sends 3000 units per
// second. Every client with a positive id that is not local gets the same packet.
void SendUpdate(QTask* grenade, const Real64x3& before) {
    Grenade* g = Grenade_Get(grenade);
    const int32_t now = Timer_Read();
    if (now - g->nNextSendTime < 0) return;
    g->nNextSendTime = now + GRENADE_UPDATE_INTERVAL;
    const Real64x3& at = PositionOf(grenade);
    const Real32x3 v = {float((at.x - before.x) * 30.0), float((at.y - before.y) * 30.0),
                        float((at.z - before.z) * 30.0)};
    uint8_t m[GRENADE_UPGR_SIZE];
    Grenade_WriteUpdatePacket(grenade, NetGame_GetTimer(), &v, m);
    const int32_t members = NetGame_GetClientCount();
    for (int32_t i = 0; i < members; ++i)
        if (const int32_t r = NetGame_GetClientAt(i); r > 0 && !NetGame_IsClientLocal(r))
            NetGame_SendGameMessage(r, 0, 1, m, GRENADE_UPGR_SIZE);
}

// Idle physics objects skip the update entirely. A tick with contacts pulls the next send forward
// to now, at most once per kForcedSendGap, so bounces reach clients without sending on every tick
// of a resting contact.
void Step(QTask* grenade) {
    Grenade* g = Grenade_Get(grenade);
    if (PhysicsObj_IsIdle(grenade)) return;
    CollisionFilter filter{1, grenade};
    PhysicsObj_Update(grenade, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, WorldOf(grenade),
                      GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter);
    const int32_t now = Timer_Read();
    if (g->tPhysicsObj.nContacts != 0 && now - g->nLastForcedSend >= kForcedSendGap) {
        g->nLastForcedSend = now;
        g->nNextSendTime = now;
    }
}

// Chooses by role. Single player only simulates. The machine with network ID 0 simulates and
// sends. Any other machine, once a packet has arrived (nLastUpdateTime is no longer -1), reads the
// spline at the current time and moves the grenade there without physics. Until then a client
// grenade stays where Grenade_New put it.
void Move(QTask* grenade) {
    Grenade* g = Grenade_Get(grenade);
    if (GameState_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER) {
        Step(grenade);
    } else if (NetGame_GetLocalNetworkID() == 0) {
        const Real64x3 before = PositionOf(grenade);
        Step(grenade);
        SendUpdate(grenade, before);
    } else if (g->nLastUpdateTime != -1) {
        Spline_Read(&g->tSpline, SPLINE_READ_AUTO, &g->vInterpolatedPosition, nullptr, Timer_Read());
        PhysicsObj_MoveTo(grenade, WorldOf(grenade), &g->vInterpolatedPosition);
    }
}

// ---- Handlers ----

void* Grenade_CreateHandler(QTask* grenade, void*) {
    RigidDynCubeObj_Init(nullptr, grenade, nullptr);
    Grenade* g = Grenade_Get(grenade);
    // Zeroes every field from nFuse to the end and leaves the physics-object part to
    // RigidDynCubeObj_Init and PhysicsObj_Create. The assignments below must come after this
    // memset or they would be wiped.
    std::memset(reinterpret_cast<char*>(g) + offsetof(Grenade, nFuse), 0, sizeof(Grenade) - offsetof(Grenade, nFuse));
    ModelObj_Get(grenade)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    RigidDynCubeObj_Get(grenade)->nCollisionLOD = -1;
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(grenade)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, grenade, &PositionOf(grenade),
                                                RigidDynCubeObj_GetRadius(grenade), 2);
    }
    PhysicsObj_Create(grenade);
    g->nLastBounceTick = LevelTick();
    g->nLastUpdateTime = -1;
    g->nNextSendTime = Timer_Read() + GRENADE_UPDATE_INTERVAL;
    // nLastForcedSend starts one full gap in the past, so the very first contact can force a send;
    // the first regular send waits one interval.
    g->nLastForcedSend = Timer_Read() - kForcedSendGap;
    Spline_Disable(&g->tSpline);
    // Membership in the module list is what Grenade_New counts against GRENADE_MAX_GRENADES, and
    // what update packets search.
    QTaskList_Register(Grenade_t.ptList, grenade);
    GameFunctions_RegisterCutsceneDeleteIfRoom(grenade);
    return nullptr;
}

// The fuse acts on a run where it is already 0, not on the run where it reaches 0. For example, a
// grenade made with fuse 2 acts on its third run. Normal and flash-bang grenades delete themselves
// and return at once; a smoke grenade keeps running until Smoke deletes it.
void* Grenade_RunHandler(QTask* grenade) {
    Grenade* g = Grenade_Get(grenade);
    const int32_t kind = KindOf(grenade);
    const bool isActing = g->nFuse == 0;
    if (g->nFuse > 0) --g->nFuse;
    if (isActing) {
        const TraceLinesResult ground = GroundBelow(grenade);
        if (kind == GRENADE_EXPLOSIONTYPE_NORMAL) {
            Explode(grenade, &ground);
            QTask_Delete(grenade);
            return nullptr;
        }
        if (kind == GRENADE_EXPLOSIONTYPE_FLASHBANG) {
            QTask* thrower = TaskOf(g->ptThrower);
            // The flash-bang takes the thrower's team only while the thrower exists and derives
            // from Human; otherwise the team is -1.
            const int32_t team = thrower && Human_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
                                         QTask_IsQTaskTypeDerived(thrower->nType, Human_GetQTaskType())
                                     ? Human_GetTeam(thrower)
                                     : -1;
            // A radius of 122880 units is 30 metres at 4096 units per metre.
            FlashBang_New(&PositionOf(grenade), &ground, 122880.0f, team);
            QTask_Delete(grenade);
            return nullptr;
        }
        if (kind == GRENADE_EXPLOSIONTYPE_SMOKE && !Smoke(grenade)) return nullptr;
    }
    // A live normal grenade warns the AI whenever its fuse, after this run's decrement, is a
    // multiple of 5, which is once every five runs.
    if (kind == GRENADE_EXPLOSIONTYPE_NORMAL && g->nFuse % 5 == 0) SendAIEvent(grenade, kAIEventGrenadeThrown, 1, -1.0f);
    // isBounceHeard latches on the first contact, so a grenade resting on the ground plays the
    // bounce sound once. It clears only once the grenade is out of contact and kBounceQuietTicks
    // have passed since the last heard bounce.
    if (g->tPhysicsObj.nContacts == 0) {
        if (LevelTick() - g->nLastBounceTick >= kBounceQuietTicks) g->isBounceHeard = 0;
    } else if (!g->isBounceHeard) {
        PlaySoundAt("grenade_bnc_1", &PositionOf(grenade));
        if (kind == GRENADE_EXPLOSIONTYPE_NORMAL) SendAIEvent(grenade, kAIEventGrenadeLand, 2, 20480.0f);
        g->isBounceHeard = 1;
        g->nLastBounceTick = LevelTick();
    }
    // Moves after the fuse logic, so the smoke is placed at the new position and child tasks run
    // after the grenade has moved.
    Move(grenade);
    if (QTask* s = TaskOf(g->ptSmoke)) Smoke_SetPos(s, &PositionOf(grenade));
    QTask_TriggerQTaskEventChildrenNoContext(grenade, QTASK_EVENT_RUN);
    return nullptr;
}

// Only the reference to the smoke task is released here, not the task itself; on the normal path
// Smoke deletes the smoke task before deleting the grenade.
void* Grenade_DeleteHandler(QTask* grenade) {
    Grenade* g = Grenade_Get(grenade);
    ReleaseRef(&g->ptThrower);
    ReleaseRef(&g->ptSmoke);
    PhysicsObj_Delete(grenade);
    if (World* world = WorldOf(grenade)) World_RemoveDynCubeObj(world, grenade);
    if (Grenade_t.ptList) QTaskList_RemoveSafe(Grenade_t.ptList, grenade);
    if (QTaskList* cut = GameFunctions_GetCutsceneDeleteQTaskList()) QTaskList_RemoveSafe(cut, grenade);
    RigidDynCubeObj_SetLODVirModel(grenade, nullptr);
    return nullptr;
}

void* Grenade_WeaponHitHandler(QTask* grenade, void*) {
    // Any weapon hit sets the fuse to 0, so the grenade acts on its next run.
    Grenade_Get(grenade)->nFuse = 0;
    return nullptr;
}

void* Grenade_ExplosionHitHandler(QTask* grenade, void* context) {
    Grenade* g = Grenade_Get(grenade);
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    // Ignored without a context or when the fuse is already 0 or below. Otherwise a nonzero result
    // from resolving the hit against the grenade's sphere sets it off on its next run, so
    // explosions can chain.
    if (!info || g->nFuse <= 0) return nullptr;
    if (GameFunctions_ResolveExplosionHit(info, grenade, &PositionOf(grenade), RigidDynCubeObj_GetRadius(grenade)) !=
        0.0f)
        g->nFuse = 0;
    return nullptr;
}

// Moving objects and ground queries pass grenades.
void* Grenade_NoHitHandler(QTask*, void* context) {
    // Clears isHit in whatever filter the query passes, for every grenade, on both the collision
    // and the ground-search evaluate events.
    if (context) static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

// Reads two script arguments in order, the value and then the explosion kind, and moves nNextArg
// past each. The kind read here is what KindOf later returns.
void* Grenade_ParsePhysicsObjTypeHandler(QTask*, void* context) {
    auto* r = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* d = static_cast<GrenadeTypeData*>(r->pExtension);
    d->fValue = float(Script_EvalArgFloat(r->ptArgs, r->nNextArg++));
    d->eExplosionType = Script_EvalArgInt(r->ptArgs, r->nNextArg++);
    return nullptr;
}

// Reports how large an extension the physics type needs; the parse handler then fills that
// extension.
void* Grenade_GetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = int32_t(sizeof(GrenadeTypeData));
    return nullptr;
}

// Reads each value from a tag item of the nearest weapon-type ancestor, with a default and, where
// the flag argument is 1, bounds; for example the ideal angle is bounded to 1 to 180 degrees,
// while radius and falloff have no bounds.
void* Grenade_CreateParametersHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    QTask* task = QTask_NewFn(c->ptParent, Grenade_t.eParameters, nullptr);
    auto* p = reinterpret_cast<GrenadeParameters*>(task);
    QTask* owner = WeaponAncestor(c->ptParent);
    // owner is null only for a null parent, because WeaponAncestor returns its argument when
    // nothing matches; the else branch then writes the same defaults directly.
    if (owner) {
        p->eExplosionType =
            TagItem_FindInt32EnumListValue(owner, "Explosion Type", 1, GRENADE_EXPLOSIONTYPE_NORMAL, &Grenade_t.tKinds);
        p->fThrowIdealAngle = TagItem_FindReal32Value(owner, "Throw Ideal Angle (degrees)", 1, 120.0f, 1, 1.0f, 180.0f);
        p->fThrowGammaExponent = TagItem_FindReal32Value(owner, "Throw Gamma Exponent", 1, 1.0f, 1, 0.01f, 10.0f);
        p->fExplosionDamageFactor = TagItem_FindReal32Value(owner, "Explosion Damage Factor", 1, 1.0f, 1, 0.0f, 1.0f);
        p->fExplosionRadius = TagItem_FindReal32Value(owner, "Explosion Radius (meters)", 1, 5.0f, 0, 0.0f, 0.0f);
        p->fExplosionFalloff = TagItem_FindReal32Value(owner, "Explosion Falloff (meters)", 1, 0.0f, 0, 0.0f, 0.0f);
    } else {
        *p = GrenadeParameters{p->tQTask, 0, 120.0f, 1.0f, 1.0f, 5.0f, 0.0f};
    }
    c->ptCreated = task;
    return nullptr;
}

void* Grenade_CreateProjectileHandler(QTask*, void* context) {
    const auto* r = static_cast<const ProjectileRequest*>(context);
    // Makes no grenade without position, aim and orientation.
    if (!r || !r->pvPosition || !r->pmAim || !r->pmOrientation) return nullptr;
    float ideal = 120.0f, gamma = 1.0f;
    if (r->ptParameters && r->ptParameters->nType == Grenade_t.eParameters) {
        const auto* p = reinterpret_cast<const GrenadeParameters*>(r->ptParameters);
        ideal = p->fThrowIdealAngle;
        gamma = p->fThrowGammaExponent;
    }
    // Speed is throw power times the request speed times 4096 / 30, which turns metres per second
    // into units per tick. For example, power 1 at 15 m/s gives 2048 units per tick. The direction
    // is the aim's forward column, and the thrower's movement is added on top.
    const float speed = Grenade_GetThrowPower(r->pmAim, ideal, gamma) * r->fSpeed * 4096.0f / 30.0f;
    const Real32x9& a = *r->pmAim;
    const Real32x3 v = {a.m01 * speed + r->vMovement.x, a.m11 * speed + r->vMovement.y,
                        a.m21 * speed + r->vMovement.z};
    Grenade_New(Level_GetDynamicQTask(), r->nObjectNumber, r->ptOperator, r->pvPosition, r->pmOrientation, &v,
                r->ptWeaponType, r->nFuse);
    return nullptr;
}

// Grenades are not restored from save games.
void* Grenade_DeSerializeDoneHandler(QTask* grenade, void*) {
    QTask_Delete(grenade);
    return nullptr;
}

}  // namespace

QTask* Grenade_New(QTask* parent, int32_t networkID, QTask* thrower, const Real64x3* position,
                   const Real32x9* orientation, const Real32x3* velocity, WeaponType* type, int32_t fuse) {
    GrenadeModule& m = Grenade_t;
    // Returns null before Grenade_Open (type undefined), when any pointer argument is missing,
    // when the list is full, or when the fixed model has no grenade physics type with data.
    if (!type || !position || !orientation || !velocity || m.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    if (QTaskList_GetCount(m.ptList) >= uint32_t(GRENADE_MAX_GRENADES)) {
        // Warns only the first time the pool is full; the flag is cleared only by Grenade_Open and
        // Grenade_Close.
        if (!m.isFullWarned) LDebug_Warning("Grenade: %d grenades alive; no grenade thrown", GRENADE_MAX_GRENADES);
        m.isFullWarned = true;
        return nullptr;
    }
    PhysicsObjType* physics = PhysicsObjType_FindType(type->zFixedModel);
    if (!physics || !physics->pExtension || !QTask_IsQTaskTypeDerived(QTaskType(physics->nTaskType), m.eType)) {
        LDebug_Warning("Grenade: model \"%s\" of %s has no grenade physics type; no grenade thrown", type->zFixedModel,
                       type->zWeaponID);
        return nullptr;
    }
    QTask* grenade = QTask_NewFn(parent, m.eType, nullptr);
    if (!grenade) return nullptr;
    Grenade* g = Grenade_Get(grenade);
    g->nNetworkID = networkID;
    g->ptWeaponType = type;
    const int32_t now = Timer_Read();
    // Seeds the spline with the start point and the velocity converted from units per tick to
    // units per millisecond (×30/1000), the same units Grenade_HandleUpdatePacket uses.
    const Real64x3 perMs = {velocity->x * 30.0 / 1000.0, velocity->y * 30.0 / 1000.0, velocity->z * 30.0 / 1000.0};
    Spline_SetPoint(&g->tSpline, SPLINE_READ_AUTO, position, &perMs, now, 100);
    if (thrower) g->ptThrower = QTask_NewQTaskRef(thrower);
    // A nonempty ProjectileModel tag changes only the displayed model; the physics type still
    // comes from zFixedModel.
    const char* model = TagItem_FindString16Value(&type->tQTask, "ProjectileModel", 0, nullptr);
    LODVirModel* slot = MTP_GetLODVirModelExists(model && model[0] ? model : type->zFixedModel);
    RigidDynCubeObj_SetLODVirModel(grenade, slot);
    RigidDynCubeObj_Get(grenade)->nCollisionLOD = -1;
    // Physics type names are model names, which fit the field.
    const size_t n = strnlen(type->zFixedModel, sizeof g->tPhysicsObj.zModel - 1);
    std::memcpy(g->tPhysicsObj.zModel, type->zFixedModel, n);
    g->tPhysicsObj.zModel[n] = 0;
    ModelObj_Get(grenade)->mOrientation = *orientation;
    PhysicsObj_MoveTo(grenade, WorldOf(grenade), position);
    PhysicsObj_Init(grenade, physics);
    // A negative fuse becomes 0, so the grenade acts on its first run.
    g->nFuse = fuse < 0 ? 0 : fuse;
    g->tPhysicsObj.tPhysics.vVelocity = *velocity;
    Physics_UpdateSpeedApproximation(&g->tPhysicsObj.tPhysics);
    return grenade;
}

// Wraps before 255: ids travel in a byte and 255 is never used.
int32_t Grenade_GetNextTaskID() {
    GrenadeModule& m = Grenade_t;
    if (m.nNextID == 255) m.nNextID = 0;
    return m.nNextID++;
}

// The little-endian layout is: 0 code, 4 time, 8 to 31 three doubles each as a low then a high
// 32-bit word, 32 to 43 the bits of three float velocities, 44 the network id byte, 46 and 47 the
// fuse clamped to 0 to 65535, 48 the contact count. Bytes 45 and 49 to 51 stay zero from the
// memset.
void Grenade_WriteUpdatePacket(QTask* grenade, int32_t time, const Real32x3* velocity, uint8_t* out) {
    Grenade* g = Grenade_Get(grenade);
    std::memset(out, 0, GRENADE_UPGR_SIZE);
    Network_WriteI32LE(out, kUpgrCode);
    Network_WriteI32LE(out + 4, time);
    const Real64x3& at = PositionOf(grenade);
    const double p[3] = {at.x, at.y, at.z};
    for (int32_t i = 0; i < 3; ++i) {
        const uint64_t bits = std::bit_cast<uint64_t>(p[i]);
        Network_WriteU32LE(out + 8 + 8 * i, uint32_t(bits));
        Network_WriteU32LE(out + 12 + 8 * i, uint32_t(bits >> 32));
    }
    const float v[3] = {velocity->x, velocity->y, velocity->z};
    for (int32_t i = 0; i < 3; ++i) Network_WriteU32LE(out + 32 + 4 * i, std::bit_cast<uint32_t>(v[i]));
    out[44] = uint8_t(g->nNetworkID);
    const int32_t fuse = std::clamp(g->nFuse, 0, 0xFFFF);
    out[46] = uint8_t(fuse);
    out[47] = uint8_t(fuse >> 8);
    out[48] = uint8_t(g->tPhysicsObj.nContacts);
}

// Finds the grenade by the id byte at offset 44. Packets for unknown ids are logged and dropped,
// and so are packets with any non-finite position or velocity.
void Grenade_HandleUpdatePacket(const uint8_t* message) {
    GrenadeModule& m = Grenade_t;
    if (!message || !m.ptList) return;
    QTask* grenade = nullptr;
    for (uint32_t i = 0; i < QTaskList_GetCount(m.ptList) && !grenade; ++i)
        if (Grenade_Get(QTaskList_Get(m.ptList, i))->nNetworkID == message[44]) grenade = QTaskList_Get(m.ptList, i);
    if (!grenade) {
        NetGame_LogMessage("Received GrenadeUpdatePacket with unknown TaskID, throwing it...");
        return;
    }
    Grenade* g = Grenade_Get(grenade);
    const int32_t stamp = Network_ReadI32LE(message + 4);
    double p[3];
    float v[3];
    for (int32_t i = 0; i < 3; ++i) {
        const uint64_t bits = uint64_t(Network_ReadU32LE(message + 8 + 8 * i)) |
                              (uint64_t(Network_ReadU32LE(message + 12 + 8 * i)) << 32);
        p[i] = std::bit_cast<double>(bits);
        v[i] = std::bit_cast<float>(Network_ReadU32LE(message + 32 + 4 * i));
    }
    // Outside numbers must not carry a grenade off into nowhere.
    for (int32_t i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || !std::isfinite(v[i])) return;
    // Extrapolates the target ahead by the packet's age, never negative, plus 0.15 s. For example,
    // a packet 50 ms old with velocity 1000 units/s aims 200 units past the sent position.
    const double age = std::max(0.0, double(NetGame_GetTimer() - stamp) / 1000.0);
    const double lead = age + 0.15;
    g->vTargetPosition = {p[0] + v[0] * lead, p[1] + v[1] * lead, p[2] + v[2] * lead};
    g->vReceivedVelocity = {v[0], v[1], v[2]};
    const Real64x3 perMs = {v[0] / 1000.0, v[1] / 1000.0, v[2] / 1000.0};
    // The velocity goes into the spline per millisecond, keyed to the local Timer_Read time.
    Spline_SetPoint(&g->tSpline, SPLINE_READ_AUTO, &g->vTargetPosition, &perMs, Timer_Read(), GRENADE_UPDATE_INTERVAL);
    g->nFuse = int32_t(message[46]) | (int32_t(message[47]) << 8);
    g->tPhysicsObj.nContacts = message[48];
    // Recording the stamp ends the -1 "none received" state, so from now on Move follows the
    // spline.
    g->nLastUpdateTime = stamp;
}

// Maps pitch to e = 0.5 + asin(up)/pi, so straight down gives 0, level gives 0.5 and straight up
// gives 1. Power rises linearly up to the ideal angle as a share of 180 degrees and is then raised
// to gamma. For example, with ideal 120 the share is 0.667; level aim gives f = 0.75, and gamma 2
// makes that 0.5625.
float Grenade_GetThrowPower(const Real32x9* aim, float idealAngle, float gammaExponent) {
    // The forward axis's height gives the pitch in [-pi/2, pi/2]; past the
    // vertical it folds back by itself.
    const double up = std::clamp(double(aim->m21), -1.0, 1.0);
    const float e = float(0.5 + std::asin(up) / REAL64_PI_NEAREST);
    const float ideal = idealAngle / 180.0f;
    float f;
    if (e < 0.0f) f = 0.0f;
    else if (e > ideal) f = 1.0f;
    else f = ideal > 0.0f ? e / ideal : 1.0f;
    return std::pow(f, gammaExponent);
}

// Applies the same test as Grenade_New: returns null for a null type, or when the fixed model's
// physics type is not a grenade type carrying data.
const GrenadeTypeData* Grenade_GetGrenadeType(const WeaponType* type) {
    if (!type) return nullptr;
    const PhysicsObjType* physics = PhysicsObjType_FindType(type->zFixedModel);
    if (!physics || !physics->pExtension || !QTask_IsQTaskTypeDerived(QTaskType(physics->nTaskType), Grenade_t.eType))
        return nullptr;
    return static_cast<const GrenadeTypeData*>(physics->pExtension);
}

int32_t Grenade_IsGrenadeSlot(const WeaponType* type, int32_t slot) {
    return ProjectileLauncher_IsSlotProjectileType(type, slot, Grenade_t.eType);
}

// Returns 0 before Grenade_Open and after Grenade_Close, since the list pointer is then null.
int32_t Grenade_GetCount() { return Grenade_t.ptList ? int32_t(QTaskList_GetCount(Grenade_t.ptList)) : 0; }
// Indexes follow the module list's order; any index out of range gives null.
QTask* Grenade_GetGrenade(int32_t index) {
    return index >= 0 && index < Grenade_GetCount() ? QTaskList_Get(Grenade_t.ptList, uint32_t(index)) : nullptr;
}

QTaskType Grenade_GetQTaskType() { return Grenade_t.eType; }
QTaskType GrenadeParameters_GetQTaskType() { return Grenade_t.eParameters; }
// The events are made on first use: the humans link them before this module opens.
QTaskEvent Grenade_GetSmokeAreaQTaskEvent() {
    if (Grenade_t.eSmokeArea == QTASK_EVENT_NULL)
        Grenade_t.eSmokeArea = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "SmokeArea");
    return Grenade_t.eSmokeArea;
}
QTaskEvent Grenade_GetGetGrenadeHeldTimeQTaskEvent() {
    if (Grenade_t.eHeldTime == QTASK_EVENT_NULL)
        Grenade_t.eHeldTime = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetGrenadeHeldTime");
    return Grenade_t.eHeldTime;
}

// Resets the id counter and the warning, and creates the list with GRENADE_MAX_GRENADES slots. It
// then makes both task types before linking handlers to them, and calls the event getters so both
// events exist even if nothing has asked for them yet.
void Grenade_Open() {
    GrenadeModule& m = Grenade_t;
    m.nNextID = 0;
    m.isFullWarned = false;
    m.ptList = QTaskList_New(GRENADE_MAX_GRENADES);
    const QTaskType t = m.eType = QTask_NewQTaskType("Grenade", sizeof(Grenade), PhysicsObj_GetQTaskType(), 0);
    m.eParameters =
        QTask_NewQTaskType("GrenadeParameters", sizeof(GrenadeParameters), WeaponTypeParameters_GetQTaskType(), 0);
    Grenade_GetSmokeAreaQTaskEvent();
    Grenade_GetGetGrenadeHeldTimeQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Grenade_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Grenade_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Grenade_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), Grenade_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), Grenade_ExplosionHitHandler);
    // The same no-hit handler answers both evaluate events, so neither object collisions nor
    // ground searches stop at a grenade.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), Grenade_NoHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), Grenade_NoHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, PhysicsObjType_GetParsePhysicsObjTypeEvent(), Grenade_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(t, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  Grenade_GetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(), Grenade_CreateParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetCreateProjectileQTaskEvent(), Grenade_CreateProjectileHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeDoneQTaskEvent(), Grenade_DeSerializeDoneHandler);
    Script_RegisterConst(kTypeConstant, t);
    ParameterEnumList_Alloc(&m.tKinds);
    ParameterEnumList_AddItem(&m.tKinds, "GRENADE_EXPLOSIONTYPE_.*");
    m.isKindsAllocated = true;
    for (int32_t i = 0; i < 3; ++i) Script_RegisterConst(kKindNames[i], i);
}

// Removes the script symbols only if present, deletes only what exists, then resets the module, so
// Grenade_Open can run again. Events made by early getter calls are deleted here too.
void Grenade_Close() {
    GrenadeModule& m = Grenade_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    for (const char* name : kKindNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    if (m.isKindsAllocated) ParameterEnumList_DeAlloc(&m.tKinds);
    if (m.eSmokeArea != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eSmokeArea);
    if (m.eHeldTime != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eHeldTime);
    if (m.eParameters != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eParameters);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptList) QTaskList_Delete(m.ptList);
    // The reset also clears both event ids, so the getters make fresh events after a reopen.
    m = GrenadeModule{};
}
