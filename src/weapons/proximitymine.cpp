/*
 * Defines two fire types for mine weapons: ProximityMine, and RemoteMine, which is registered with
 * ProximityMine as its parent and the same size and links its own handlers only for parameter
 * creation, firing and animation. A shot traces from the fire position out to the effective range
 * and stands a mine on the hit surface, oriented from the surface normal, through Mine_New. It
 * then reports one round used and the delay given by the rate. In a multiplayer game the proximity
 * mine sets a game item ID before laying, while the remote mine lays nothing and returns no
 * animation.
 */
#include "weapons/proximitymine.h"

#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/hierarchy.h"
#include "level/netgame.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/c4bomb.h"
#include "weapons/firetype.h"
#include "weapons/mine.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 7;
constexpr float kTicksPerSecond = 30.0f;
// Level units per metre: an effective range of 1 metre traces 4096 units.
constexpr double kUnitsPerMetre = 4096.0;

// Both registered types and the shared parameter list, reset by Close so Open can run again.
struct ProximityMineModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eRemoteType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
ProximityMineModule ProximityMine_t;

ProximityMine* AsMine(QTask* task) { return reinterpret_cast<ProximityMine*>(task); }

// Converts seconds to whole ticks: 2.0 s gives 60. Zero, negative or NaN gives 0, because !(ticks
// > 0) is also true for NaN, and very large values are capped at 2,000,000,000 before the cast can
// overflow.
int32_t Ticks(float seconds) {
    const float ticks = seconds * kTicksPerSecond;
    if (!(ticks > 0.0f)) return 0;
    return ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000;
}

// Sets only these fields, unlike the launcher, which clears the whole struct first: a 2 s arming
// delay, a 0.5 s countdown, a 1.5 m trigger radius, a 3 m blast radius and empty names.
void* Create(QTask* task, void*) {
    ProximityMine* p = AsMine(task);
    p->iAmmoType = AMMO_ID_UNDEFINED;
    p->nRoundsPerMinute = 1;
    p->fEffectiveRange = 1.0f;
    p->fTimeBeforeArming = 2.0f;
    p->fCountdownTime = 0.5f;
    p->fActivateRadius = 1.5f;
    p->fExplosionRadius = 3.0f;
    std::memset(p->zFireAnim1st, 0, sizeof p->zFireAnim1st);
    std::memset(p->zFireAnim3rd, 0, sizeof p->zFireAnim3rd);
    std::memset(p->zFireSound, 0, sizeof p->zFireSound);
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ProximityMine_t.ptList;
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, ProximityMine_t.eType, nullptr);
    return nullptr;
}

// RemoteMine parameter sets are created as RemoteMine tasks, so the handlers linked on that type
// serve them.
void* CreateRemoteParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, ProximityMine_t.eRemoteType, nullptr);
    return nullptr;
}

// Kind 4 takes the 1st-person name and 17 the 3rd-person one; any other kind, or an empty name,
// leaves ptResult unset.
void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    const ProximityMine* p = r->ptParameters ? AsMine(r->ptParameters) : nullptr;
    if (!p || !r->ptHierarchy) return nullptr;
    const char* name = r->eKind == 4 ? p->zFireAnim1st : r->eKind == 17 ? p->zFireAnim3rd : nullptr;
    if (name && name[0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
    return nullptr;
}

// A network game shows no animation for the remote mine.
void* GetRemoteAnim(QTask* task, void* context) {
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) return nullptr;
    return GetAnim(task, context);
}

// Looks the ammo type up from its ID on every call instead of caching it; the shot is one round of
// one bullet from a clip of one.
void* GetAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    const ProximityMine* p = e->ptParameters ? AsMine(e->ptParameters) : nullptr;
    e->ptAmmoType = p ? AmmoType_GetAmmoTypeFromID(p->iAmmoType) : nullptr;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1;
    return nullptr;
}

// Lays a mine on the surface ahead; whether one was laid.
bool Lay(WeaponFireContext* f, const ProximityMine* p, int32_t isRemote) {
    Real64x3 hit;
    Real32x3 normal;
    if (!C4Bomb_TraceSurface(f->ptOwner, &f->vPosition, &f->tOrientation, p->fEffectiveRange * kUnitsPerMetre, &hit,
                             &normal))
        return false;
    // The orientation is built from the normal taken as a direction, so the normal is normalized
    // first.
    Real32x3_Normalize(&normal);
    Real32x9 orientation;
    GameFunctions_CreateOrientationFromDirection(&orientation, &normal);
    const char* model = f->ptWeaponType ? f->ptWeaponType->zFixedModel : nullptr;
    if (!Mine_New(Level_GetDynamicQTask(), &hit, &orientation, model, Ticks(p->fTimeBeforeArming), p->fCountdownTime,
                  p->fActivateRadius, p->fExplosionRadius, isRemote))
        return false;
    f->nRoundsUsed = 1;
    const int32_t rate = p->nRoundsPerMinute < 1 ? 1 : p->nRoundsPerMinute;
    f->nDelayTicks = int32_t(60.0f / float(rate) * kTicksPerSecond);
    return true;
}

void SetKick(WeaponFireContext* f) {
    f->fKickDamping = 0.1f;
    f->fKickAlpha = f->fKickGamma = 0.01f;
}

void* Fire(QTask*, void* context) {
    auto* f = static_cast<WeaponFireContext*>(context);
    // The kick is set before the parameter check, so even a fire with no parameters reports it.
    SetKick(f);
    const ProximityMine* p = f->ptParameters ? AsMine(f->ptParameters) : nullptr;
    if (!p) return nullptr;
    // On the server the relay has named the mine with the whole id it took (0:
    // a running id); elsewhere the fire message carries its low byte.
    const bool isServer = GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && NetGame_GetLocalNetworkID() == 0;
    if (!isServer) Mine_SetGameItemID(f->nObjectNumber);
    // The ID is set before Lay creates the mine, and it is reset to 0 when laying fails so that no
    // stale value is left behind.
    if (!Lay(f, p, 0)) {
        Mine_SetGameItemID(0);
        return nullptr;
    }
    // Plays only when a fire sound is named and a handler is present.
    if (p->zFireSound[0] && f->ptHandler) Weapon_PlaySound(f->ptHandler, 0, p->zFireSound);
    return nullptr;
}

// Lays a mine flagged as remote, and only outside a multiplayer game; it sets no game item ID and
// plays no sound.
void* RemoteFire(QTask*, void* context) {
    auto* f = static_cast<WeaponFireContext*>(context);
    SetKick(f);
    const ProximityMine* p = f->ptParameters ? AsMine(f->ptParameters) : nullptr;
    if (!p || GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) return nullptr;
    Lay(f, p, 1);
    return nullptr;
}

// Ten entries: ammo type, rate, five reals, two animation names and the fire sound; the list
// returned by each AddParameter call is kept for the next.
ParameterList* BuildList() {
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t text32 = Level_GetParameterTypeString32();
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, int32_t(offsetof(ProximityMine, iAmmoType)),
                                   ParameterEnumList_GetParameterTypeEnumListInt32(), "AmmoType", kFlags,
                                   AmmoType_GetAmmoEnumList());
    l = ParameterList_AddParameter(l, int32_t(offsetof(ProximityMine, nRoundsPerMinute)),
                                   Level_GetParameterTypeint32(), "Rounds Per Minute", kFlags, nullptr);
    const struct {
        size_t offset;
        const char* label;
    } reals[] = {{offsetof(ProximityMine, fEffectiveRange), "Effective Range (meters)"},
                 {offsetof(ProximityMine, fTimeBeforeArming), "Time before arming (seconds)"},
                 {offsetof(ProximityMine, fCountdownTime), "Countdown time (seconds)"},
                 {offsetof(ProximityMine, fActivateRadius), "Activate radius (meters)"},
                 {offsetof(ProximityMine, fExplosionRadius), "Explosion radius (meters)"}};
    for (const auto& r : reals) l = ParameterList_AddParameter(l, int32_t(r.offset), real, r.label, kFlags, nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(ProximityMine, zFireAnim1st)), text32, "1st Fire Anim", kFlags,
                                   nullptr);
    l = ParameterList_AddParameter(l, int32_t(offsetof(ProximityMine, zFireAnim3rd)), text32, "3rd Fire Anim", kFlags,
                                   nullptr);
    return ParameterList_AddParameter(l, int32_t(offsetof(ProximityMine, zFireSound)), text32, "Fire Sound", kFlags,
                                      nullptr);
}

void RemoveConst(const char* name) {
    Symbol* symbol = nullptr;
    if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
}

}  // namespace

QTaskType ProximityMine_GetQTaskType() { return ProximityMine_t.eType; }
QTaskType RemoteMine_GetQTaskType() { return ProximityMine_t.eRemoteType; }

// Uses slot 0 of the weapon found by that script ID; the derived-type check means a RemoteMine
// parameter set also passes.
ProximityMine* ProximityMine_GetParameters() {
    const WeaponType* type = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_PROXIMITYMINE");
    QTask* parameters = type ? QReference_GetQTask(type->atSlot[0].ptParameters) : nullptr;
    const QTaskType mine = ProximityMine_t.eType;
    if (!parameters || mine == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(parameters->nType, mine))
        return nullptr;
    return AsMine(parameters);
}

void ProximityMine_Open() {
    ProximityMineModule& m = ProximityMine_t;
    // The list is built before any handler is linked, so the list handler never runs while the
    // list is still null.
    m.ptList = BuildList();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("ProximityMine", sizeof(ProximityMine), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAmmoInfoQTaskEvent(), GetAmmoInfo);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAnimQTaskEvent(), GetAnim);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetFireQTaskEvent(), Fire);
    Level_SetQTaskTypeSaved(t);
    Script_RegisterConst("TASKTYPE_PROXIMITYMINE", t);
    const QTaskType r = m.eRemoteType = QTask_NewQTaskType("RemoteMine", sizeof(ProximityMine), t, 0);
    QTask_LinkQTaskEventHandlerFn(r, WeaponType_GetCreateParametersQTaskEvent(), CreateRemoteParameters);
    QTask_LinkQTaskEventHandlerFn(r, Weapon_GetFireQTaskEvent(), RemoteFire);
    QTask_LinkQTaskEventHandlerFn(r, WeaponType_GetGetAnimQTaskEvent(), GetRemoteAnim);
    Level_SetQTaskTypeSaved(r);
    Script_RegisterConst("TASKTYPE_REMOTEMINE", r);
}

// The remote type is deleted before its parent type.
void ProximityMine_Close() {
    ProximityMineModule& m = ProximityMine_t;
    RemoveConst("TASKTYPE_PROXIMITYMINE");
    RemoveConst("TASKTYPE_REMOTEMINE");
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.eRemoteType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eRemoteType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = ProximityMineModule{};
}
