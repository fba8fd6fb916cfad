/*
 * Traces instant bullets queued on a GunShot task by GunShot_AddInstant or the create-projectile
 * event. Each Run first lets humans answer the evaluate-gunshot event, then traces the bullets in
 * the order added, surface by surface: it sends WeaponHit with damage scaled by the penetration
 * left and the distance, spends penetration per material, and keeps impact records that become
 * material effects once the bullet stops, along with an impact sound, AI events and periodic
 * tracers. The module records the running task so that hit handlers deleting it, or its owning
 * handler, end the run early. GunShot_Open must precede GunShot_New.
 */
#include "weapons/gunshot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/humanai.h"
#include "environment/forest.h"
#include "environment/terrain.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/effects/tracerbullet.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"
#include "world/world.h"

namespace {

// GunShot_Open and GunShot_Close reset this state, and Run saves and restores the running pair
// around each run, so a run started from inside a hit handler gives the outer run back its own
// values.
struct GunShotModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eParameters = QTASK_TYPE_UNDEFINED;
    // Stored inverted so that the zeroed reset leaves effects on.
    int32_t isEffectsDisabled = 0;
    // The task whose bullets are being traced, and whether a hit's handler
    // deleted it meanwhile (its handler's owner died of the hit).
    GunShot* ptRunning = nullptr;
    int32_t isRunningDeleted = 0;
};
GunShotModule GunShot_t;

// The countdown starts here and is reset here after each tracer, so five bullets of a tracer
// weapon pass without one and the sixth gets one.
constexpr int32_t kTracerPeriod = 5;
constexpr double kStep = 40.96;  // one centimetre past each surface
constexpr double kFalloff = 0.3;  // of the damage, lost over the whole range
// The end is lowered by this share of the length: a 100 m bullet (409600 units) ends 81.92 units
// lower.
constexpr double kDrop = 204.8 / 1024000.0;  // of the length
constexpr uint32_t kTraceGroups = 0x58000001;
constexpr int32_t kImpactFlags = 0x402;
constexpr float kImpactRange = 40960.0f;  // 10 m

void* Create(QTask* task, void*) {
    auto* g = reinterpret_cast<GunShot*>(task);
    // Everything after the task header is zeroed, so references, flags, counts and items start
    // empty before the two defaults are set.
    std::memset(reinterpret_cast<char*>(g) + sizeof(QTask), 0, sizeof(GunShot) - sizeof(QTask));
    g->nMaxPenetrations = 10;
    g->nTracerCountdown = kTracerPeriod;
    return nullptr;
}

void* Delete(QTask* task) {
    auto* g = reinterpret_cast<GunShot*>(task);
    // Both references are released and nulled; if this is the task being traced, the flag tells
    // the running trace to stop using it.
    for (QReference** r : {&g->ptOwner, &g->ptIgnore}) {
        if (*r) QTask_DeleteQTaskRef(*r);
        *r = nullptr;
    }
    if (GunShot_t.ptRunning == g) GunShot_t.isRunningDeleted = 1;
    return nullptr;
}

bool IsFinite(const Real64x3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool IsFinite(const Real32x3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsDerived(const QTask* task, QTaskType base) {
    return task && base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, base);
}

bool Answers(const QTask* task, QTaskEvent event) {
    return task && event != QTASK_EVENT_NULL && QTask_GetHandler(event, task->nType).pfContext;
}

// What stays the same for every bullet of one run.
struct RunSetup {
    WeaponHandler* ptHandler;
    QTask* ptOperator;
    QTask* ptShooter;
    WeaponCollisionFilter tFilter;
    uint32_t bMask;
    QTaskType eTerrain;
    QTaskEvent eWeaponHit;
    bool isImpactHeard;  // a sound was made, or could have been
};

// Plays a random bullet-hit sound of the material at the hit and sends the AI an impact event
// whose direction points back along the bullet. Once a sound has been made, the rest of the run is
// silent; while none can be made, each impact still sends the event.
void ImpactNoise(RunSetup* run, const TraceLinesResult& hit, const GameMaterial* material, const Real32x3& u) {
    if (run->isImpactHeard) return;
    const uint32_t pick = Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), GAMEMATERIAL_BULLET_HIT_SOUNDS);
    // One byte longer than the copied field, so the name ends in zero even when it fills the
    // material's field.
    char name[GAMEMATERIAL_NAME_SIZE + 1]{};
    std::memcpy(name, material->azBulletHitSound[pick], GAMEMATERIAL_NAME_SIZE);
    if (QTask* dynamic = Level_GetDynamicQTask()) {
        if (QTask* sound = SoundSys_NewSoundFn(dynamic, name)) {
            SoundSys_SetSoundPosition(sound, &hit.vHitPoint);
            run->isImpactHeard = true;
        }
    }
    HumanAIEventInfo info{};
    info.eType = AIEVENT_BULLETIMPACT;
    info.iTeam = Weapon_GetTeam(run->ptHandler);
    info.nFlags = kImpactFlags;
    info.fRange = kImpactRange;
    info.pvPosition = &hit.vHitPoint;
    info.vDirection = Real32x3{-u.x, -u.y, -u.z};
    info.ptSource = run->ptOperator;
    HumanAI_SendEvent(&info);
}

// Takes the next slot, so the caller must check the count against the array. An undefined effect
// type is stored as 0, which the effect loop skips.
BulletImpactRecord& Record(BulletImpactRecord* records, int32_t* n, const GameMaterialEffect& effect,
                           const TraceLinesResult& hit, const Real32x3& direction, float p) {
    BulletImpactRecord& r = records[(*n)++];
    r.eEffectType = int16_t(effect.eType == QTASK_TYPE_UNDEFINED ? 0 : effect.eType);
    r.pEffectParameters = effect.pParameters;
    r.tHit = hit;
    r.vDirection = direction;
    r.fPenetration = p;
    r.isWentThrough = 1;
    return r;
}

// Mirrors the direction in the surface normal, r = u − 2(u·n)n, then normalises it; u = (1,0,0) on
// n = (−1,0,0) gives (−1,0,0). A zero result is returned as is.
Real32x3 Ricochet(const Real32x3& u, const Real32x3& n) {
    const float d = 2.0f * (u.x * n.x + u.y * n.y + u.z * n.z);
    Real32x3 r{u.x - d * n.x, u.y - d * n.y, u.z - d * n.z};
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (len > 0.0f) r = Real32x3{r.x / len, r.y / len, r.z / len};
    return r;
}

// A hit's handler deleted the object a record names: the record keeps the
// place, not the object.
void ForgetObject(BulletImpactRecord* records, int32_t n, const QTask* gone) {
    for (int32_t i = 0; i < n; ++i)
        if (records[i].tHit.ptHitObject == gone) records[i].tHit.ptHitObject = nullptr;
}

// Sends "WeaponHit"; false when the run must end: the shooting handler or this
// task went with the hit.
bool SendHit(GunShot* g, RunSetup* run, TraceLinesResult* hit, float damage, const Real32x3& line,
             const GunShotInstantItem& item, BulletImpactRecord* records, int32_t n) {
    QTask* target = hit->ptHitObject;
    if (!Answers(target, run->eWeaponHit)) return true;
    WeaponHitInfo info{hit, damage, line, run->ptShooter, {item.ptWeaponType, item.ptAmmoType}};
    // A reference watches the target, since the handler may delete it and the raw pointer cannot
    // show that.
    QReference* watch = QTask_NewQTaskRef(target);
    QTask_TriggerQTaskEvent(target, run->eWeaponHit, &info);
    const bool isTargetGone = QReference_GetQTask(watch) == nullptr;
    QTask_DeleteQTaskRef(watch);
    // The task's own deletion is checked first, because then nothing of it or of the run may be
    // used.
    if (GunShot_t.isRunningDeleted) return false;
    // A deleted target is dropped from this bullet's records and from the hit, so later effects
    // name no freed object.
    if (isTargetGone) {
        ForgetObject(records, n, target);
        hit->ptHitObject = nullptr;
    }
    // The run goes on only while the shooting handler still exists.
    return QReference_GetQTask(g->ptOwner) != nullptr;
}

// Traces one bullet; false when the run must end.
bool TraceBullet(GunShot* g, RunSetup* run, const GunShotInstantItem& item, World* world) {
    BulletImpactRecord records[GUNSHOT_MAX_PENETRATIONS];
    int32_t nRecords = 0;
    const Real32x3 u = item.vDirection;
    const double length = item.fLength;
    Real64x3 start = item.vStart;
    Real64x3 end{start.x + u.x * length, start.y + u.y * length, start.z + u.z * length};
    if (g->bFlags & GUNSHOT_BULLET_DROP) end.z -= length * kDrop;
    Real64x3 last = end;
    const float p0 = item.fPenetration;
    float p = p0;
    double travelled = 0.0;
    // The clamp keeps records within the array however the task's limit was set; a negative limit
    // acts as 0.
    const int32_t maximum = std::clamp(g->nMaxPenetrations, 0, GUNSHOT_MAX_PENETRATIONS);
    // Zero penetration or no world traces nothing, yet the bullet still counts toward a tracer
    // drawn to the full end.
    bool isStopped = p == 0.0f || !world;
    while (!isStopped) {
        TraceLinesResult hit{};
        // A collision handler may clear isHit to let the trace pass, as casings do, so it is set
        // again before each trace.
        run->tFilter.isHit = 1;
        World_TraceLines(world, &hit, &start, &end, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                         &run->tFilter, run->bMask);
        if (!hit.isHit) {
            last = end;
            break;
        }
        const double dx = hit.vHitPoint.x - start.x, dy = hit.vHitPoint.y - start.y, dz = hit.vHitPoint.z - start.z;
        travelled += std::sqrt(dx * dx + dy * dy + dz * dz);
        const bool isTerrain = IsDerived(hit.ptHitObject, run->eTerrain);
        // On a front material the hit is sent first, so a run ended by its handler makes no sound
        // or effects for this bullet.
        if (const GameMaterial* m = hit.ptFrontMaterial) {
            // E.g. a damage factor of 2, half the penetration left and half the length travelled
            // give 2 × 0.5 × (1 − 0.15) = 0.85; at the full length the distance share is 0.7.
            const float damage =
                float(item.fDamageFactor * (p / p0) * (1.0 - travelled * kFalloff / length));
            const Real32x3 line{float(end.x - start.x), float(end.y - start.y), float(end.z - start.z)};
            if (!SendHit(g, run, &hit, damage, line, item, records, nRecords)) return false;
            // Terrain stops the bullet, but the hit still gets its sound and record.
            if (isTerrain) isStopped = true;
            ImpactNoise(run, hit, m, u);
            p -= m->fPenetrationPower;
            // With no record slot left the bullet stops; otherwise a spent bullet's record is
            // marked as not gone through.
            if (nRecords < maximum) {
                BulletImpactRecord& r = Record(records, &nRecords, m->atEffect[0], hit, Ricochet(u, hit.vNormal), p);
                if (p <= 0.0f) {
                    r.isWentThrough = 0;
                    isStopped = true;
                }
            } else {
                isStopped = true;
            }
        } else if (const GameMaterial* m = hit.ptBackMaterial) {
            if (nRecords >= maximum || p <= m->fPenetrationPower) {
                isStopped = true;
            } else {
                p -= m->fPenetrationPower;
                Record(records, &nRecords, m->atEffect[1], hit, u, p);
                if (isTerrain) isStopped = true;
            }
        } else {
            isStopped = true;
        }
        last = hit.vHitPoint;
        // The next trace starts just past the hit point, so the same surface is not found again.
        start = Real64x3{hit.vHitPoint.x + u.x * kStep, hit.vHitPoint.y + u.y * kStep, hit.vHitPoint.z + u.z * kStep};
    }

    WeaponType* type = item.ptWeaponType;
    // Tracers are counted only for weapon types with a registered tracer texture.
    if (type && type->zTracerTexture[0] && type->isTracerTextureRegistered) {
        if (g->nTracerCountdown > 0) {
            --g->nTracerCountdown;
        } else {
            WeaponObjectRequest request{nullptr, 1, 0};
            // The parent is asked for the weapon object so the tracer starts at its vertex 2;
            // without an object it starts at the bullet's start.
            QTask_TriggerQTaskEventParent(&g->tQTask, Weapon_GetGetWeaponObjectQTaskEvent(), &request);
            Real64x3 muzzle = item.vStart;
            if (request.ptObject) RigidDynCubeObj_GetMagicVertexPos(request.ptObject, 2, &muzzle);
            if (QTask* dynamic = Level_GetDynamicQTask())
                Tracerbullet_New(dynamic, type->ptTracerTexture, 0, &muzzle, &last, type->fTracerVelocity);
            g->nTracerCountdown = kTracerPeriod;
        }
    }

    // Effects are made only after the trace, in the order of the surfaces, and only while effects
    // are enabled; the penetration is passed as its float bit pattern.
    if (nRecords > 0 && !GunShot_t.isEffectsDisabled) {
        const float particleSize = type ? type->fSmokeParticleSize * 4096.0f : 0.0f;
        for (int32_t i = 0; i < nRecords; ++i) {
            BulletImpactRecord& r = records[i];
            if (r.eEffectType == 0) continue;
            GameMaterial_CreateEffect(QTaskType(r.eEffectType), r.pEffectParameters, &r.tHit, r.isWentThrough,
                                      std::bit_cast<int32_t>(r.fPenetration), &r.vDirection, particleSize);
        }
    }
    return true;
}

// Traces every pending bullet in the order it came; false when the task was
// deleted meanwhile.
bool TraceAll(GunShot* g) {
    // Setup shared by the bullets: with the handler gone nothing is traced. The shooter is the
    // human operator or else the handler's parent, and the filter skips that parent and the
    // ignored task.
    RunSetup run{};
    run.ptHandler = reinterpret_cast<WeaponHandler*>(QReference_GetQTask(g->ptOwner));
    if (!run.ptHandler) return true;
    QTask* owner = run.ptHandler->tQTask.ptParent;
    run.ptOperator = Weapon_GetHumanOperator(run.ptHandler);
    run.ptShooter = run.ptOperator ? run.ptOperator : owner;
    run.tFilter = WeaponCollisionFilter{1, {nullptr, owner, QReference_GetQTask(g->ptIgnore)},
                                        Weapon_GetWeaponHitProbability(run.ptHandler)};
    run.bMask = Forest_GetQTaskGroup() | kTraceGroups;
    if (!(g->bFlags & GUNSHOT_NO_TERRAIN)) run.bMask |= WORLD_GROUP_TERRAIN;
    run.eTerrain = Terrain_GetQTaskType();
    run.eWeaponHit = GameFunctions_GetWeaponHitQTaskEvent();
    World* world = World_ptActiveWorld;
    for (int32_t i = 0; i < g->nPending; ++i) {
        const GunShotInstantItem& item = *g->aptOrder[i];
        // Bodies stand where they stood when this bullet's shooter fired; a
        // run of bullets of one stamp shares the move.
        Human_SetFireTimeStamp(item.nFireTimeStamp);
        const bool isGoingOn = TraceBullet(g, &run, item, world);
        // Deletion is checked before a stopped run, so Run knows the task must not be used.
        if (GunShot_t.isRunningDeleted) return false;
        // A false result without deletion means the shooting handler is gone; the remaining
        // bullets are not traced, and Run clears them.
        if (!isGoingOn) break;
    }
    Human_SetFireTimeStamp(0);
    return true;
}

void* Run(QTask* task) {
    auto* g = reinterpret_cast<GunShot*>(task);
    if (!QReference_GetQTask(g->ptOwner)) {
        g->nPending = 0;
    } else if (g->nPending > 0) {
        // The running task is saved and restored, so a shot traced from inside another's hit
        // handler leaves the outer one's flags intact.
        GunShot* outer = GunShot_t.ptRunning;
        const int32_t outerDeleted = GunShot_t.isRunningDeleted;
        GunShot_t.ptRunning = g;
        GunShot_t.isRunningDeleted = 0;
        GunShotEvaluation evaluation{g, g->ptOwner, g->ptIgnore};
        // Humans answering the evaluate event see the shot before any bullet is traced; they may
        // delete it, which the flag then shows.
        if (const QTaskList* humans = Human_GetHumanQTaskList())
            QTaskList_TriggerQTaskEventAnswering(humans, Human_GetEvaluateGunShotQTaskEvent(), &evaluation);
        const bool isAlive = !GunShot_t.isRunningDeleted && TraceAll(g);
        if (!isAlive) Human_SetFireTimeStamp(0);
        GunShot_t.ptRunning = outer;
        GunShot_t.isRunningDeleted = outerDeleted;
        if (!isAlive) return nullptr;
        GunShot_ClearInstantItems(g);
    }
    // A self-destructing task is deleted once nothing is pending, including when its owner was
    // gone.
    if (g->nPending == 0 && g->isSelfDestruct) QTask_Delete(task);
    return nullptr;
}

double SquaredDistance(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// "WeaponType-CreateParameters": the gun's bullet values, from its tag items.
void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    auto* p = reinterpret_cast<GunShotParameters*>(QTask_NewFn(nullptr, GunShot_t.eParameters, nullptr));
    if (!p) return nullptr;
    QTask* gun = c->ptParent;
    p->fDamageFactor = gun ? TagItem_FindReal32Value(gun, "Damage Factor", 1, 1.0f, 0, 0.0f, 0.0f) : 1.0f;
    p->fPenetrationPower = gun ? TagItem_FindReal32Value(gun, "Penetration Power", 1, 1.0f, 0, 0.0f, 0.0f) : 1.0f;
    c->ptCreated = &p->tQTask;
    return nullptr;
}

void* CreateProjectile(QTask*, void* context) {
    const auto* r = static_cast<const ProjectileRequest*>(context);
    if (!r || !r->ptHandler || !r->pvPosition || !r->pmAim) return nullptr;
    QTask* task = Weapon_GetGunShotQTask(r->ptHandler);
    if (!IsDerived(task, GunShot_t.eType)) return nullptr;
    auto* g = reinterpret_cast<GunShot*>(task);
    // The direction is the aim matrix's second column.
    const Real32x3 direction{r->pmAim->m01, r->pmAim->m11, r->pmAim->m21};
    float range = r->fRange;
    // The range is in metres here; AddInstant turns it into world units.
    if ((g->bFlags & GUNSHOT_CLAMP_RANGE) && range > g->fRangeLimit) range = g->fRangeLimit;
    const QTask* parameters = r->ptParameters;
    float damage = 1.0f, penetration = 1.0f;
    // Parameters of another type leave damage and penetration at 1.
    if (IsDerived(parameters, GunShot_t.eParameters)) {
        damage = reinterpret_cast<const GunShotParameters*>(parameters)->fDamageFactor;
        penetration = reinterpret_cast<const GunShotParameters*>(parameters)->fPenetrationPower;
    }
    GunShot_AddInstant(g, r->pvPosition, &direction, range, damage, penetration, r->ptWeaponType, r->ptAmmoType,
                       r->nFireTimeStamp);
    return nullptr;
}

}  // namespace

void GunShot_Open() {
    GunShot_t = GunShotModule{};
    GunShot_t.eType = QTask_NewQTaskType("GunShot", sizeof(GunShot), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(GunShot_t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(GunShot_t.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(GunShot_t.eType, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerFn(GunShot_t.eType, QTASK_EVENT_ENTER, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(GunShot_t.eType, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(GunShot_t.eType, Weapon_GetCreateProjectileQTaskEvent(), CreateProjectile);
    GunShot_t.eParameters = QTask_NewQTaskType("GunShotParameters", sizeof(GunShotParameters),
                                               WeaponTypeParameters_GetQTaskType(), 0);
    Script_RegisterConst("TASKTYPE_GUNSHOT", GunShot_t.eType);
}

void GunShot_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_GUNSHOT", &symbol)) Script_RemoveSymbol("TASKTYPE_GUNSHOT");
    if (GunShot_t.eParameters != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GunShot_t.eParameters);
    if (GunShot_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GunShot_t.eType);
    GunShot_t = GunShotModule{};
}

QTaskType GunShot_GetQTaskType() { return GunShot_t.eType; }
QTaskType GunShotParameters_GetQTaskType() { return GunShot_t.eParameters; }

GunShot* GunShot_New(QTask* parent, WeaponHandler* owner) {
    if (GunShot_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    auto* g = reinterpret_cast<GunShot*>(QTask_NewFn(parent, GunShot_t.eType, nullptr));
    // Without an owner no reference is made, and Run then drops every bullet that is added.
    if (g && owner) g->ptOwner = QTask_NewQTaskRef(&owner->tQTask);
    return g;
}

void GunShot_SetSelfDestruct(GunShot* shot, int32_t flag) {
    if (!shot) return;
    // With bullets pending, only the flag is stored and Run deletes the task after tracing; with
    // none pending, the task is deleted now.
    if (shot->nPending > 0) shot->isSelfDestruct = flag;
    else QTask_Delete(&shot->tQTask);
}

void GunShot_SetIgnoreQTask(GunShot* shot, QTask* ignore) {
    if (!shot) return;
    if (shot->ptIgnore) QTask_DeleteQTaskRef(shot->ptIgnore);
    shot->ptIgnore = ignore ? QTask_NewQTaskRef(ignore) : nullptr;
}

uint32_t GunShot_GetFlags(const GunShot* shot) { return shot ? shot->bFlags : 0; }
void GunShot_SetFlags(GunShot* shot, uint32_t flags) {
    if (shot) shot->bFlags = flags;
}
void GunShot_SetRangeLimit(GunShot* shot, float metres) {
    if (shot) shot->fRangeLimit = metres;
}
void GunShot_SetMaxPenetrations(GunShot* shot, int32_t n) {
    // Only the upper bound is applied here; TraceBullet also clamps the limit below at 0.
    if (shot) shot->nMaxPenetrations = std::min(n, GUNSHOT_MAX_PENETRATIONS);
}

void GunShot_AddInstant(GunShot* shot, const Real64x3* start, const Real32x3* direction, float metres,
                        float damageFactor, float penetration, WeaponType* weapon, AmmoType* ammo,
                        int32_t fireTimeStamp) {
    // A full queue drops the bullet without notice.
    if (!shot || !start || !direction || shot->nPending >= GUNSHOT_MAX_PENDING) return;
    // A relayed shot's numbers came from outside: a bullet that goes nowhere is not traced.
    if (!IsFinite(*start) || !IsFinite(*direction) || !std::isfinite(metres)) return;
    // The first free slot takes the bullet, and aptOrder keeps the order of adding, which TraceAll
    // follows. Lengths are stored in world units, so 100 m becomes 409600.
    for (GunShotInstantItem& item : shot->atItem) {
        if (item.isInUse) continue;
        item = GunShotInstantItem{1,           weapon,       ammo,       *start, *direction, metres * 4096.0f,
                                  damageFactor, penetration, fireTimeStamp};
        shot->aptOrder[shot->nPending++] = &item;
        return;
    }
}

void GunShot_ClearInstantItems(GunShot* shot) {
    if (!shot) return;
    for (GunShotInstantItem& item : shot->atItem) item.isInUse = 0;
    shot->nPending = 0;
}

// Fills out with up to maximum points where pending bullets pass within hearing distance of the
// listener: the start, else the end, else the closest point on the segment, which ignores bullet
// drop. Returns the count.
int32_t GunShot_FindHearableIntersections(Real64x3* out, int32_t maximum, const GunShot* shot,
                                          const Real64x3* listener) {
    if (!out || !shot || !listener) return 0;
    constexpr double kNear = GUNSHOT_HEARING_DISTANCE * GUNSHOT_HEARING_DISTANCE;
    const Real64x3& l = *listener;
    int32_t n = 0;
    for (int32_t i = 0; i < shot->nPending && n < maximum; ++i) {
        const GunShotInstantItem& item = *shot->aptOrder[i];
        const Real64x3& s = item.vStart;
        const Real64x3 e{s.x + double(item.vDirection.x) * item.fLength, s.y + double(item.vDirection.y) * item.fLength,
                         s.z + double(item.vDirection.z) * item.fLength};
        if (SquaredDistance(s, l) <= kNear) {
            out[n++] = s;
            continue;
        }
        if (SquaredDistance(e, l) <= kNear) {
            out[n++] = e;
            continue;
        }
        const Real64x3 d{e.x - s.x, e.y - s.y, e.z - s.z};
        const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!(dd > 0.0)) continue;
        // t is the listener's projection on the segment: s = (0,0,0), e = (10,0,0) and l = (4,3,0)
        // give t = 0.4 and p = (4,0,0), 3 units away.
        const double t = (d.x * (l.x - s.x) + d.y * (l.y - s.y) + d.z * (l.z - s.z)) / dd;
        if (t < 0.0 || t > 1.0) continue;
        const Real64x3 p{s.x + d.x * t, s.y + d.y * t, s.z + d.z * t};
        if (SquaredDistance(p, l) <= kNear) out[n++] = p;
    }
    return n;
}

// Disabling skips only the impact effects; tracers, sounds and hits go on.
void GunShot_EnableGunShotEffects(int32_t flag) { GunShot_t.isEffectsDisabled = flag ? 0 : 1; }
int32_t GunShot_IsGunShotEffectsEnabled() { return GunShot_t.isEffectsDisabled ? 0 : 1; }
