/*
 * Medipack fire type. Medipack_Open registers a fire type whose handlers fill default parameters,
 * hand out a parameter list built once, clamp the rate, answer animation and ammo queries, and
 * turn each shot into healing. Fire lowers the owning human's damage by fFactor of its maximum and
 * reports a delay taken from the rate. A shot that heals nothing uses no round and gives no kick.
 * Medipack_t holds the type and the list between Open and Close, and each handler reads its
 * parameters from the task named in the request context.
 */
#include "weapons/medipack.h"

#include <cstddef>
#include <cstring>

#include "foundation/warninglog.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/hierarchy.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 5;
constexpr const char* kAnimLabels[6] = {"1st Fire Anim", "1st Fire Hold Anim", "1st Fire Release Anim",
                                        "3rd Fire Anim", "3rd Fire Hold Anim", "3rd Fire Release Anim"};
constexpr const char* kSoundLabels[3] = {"Fire Sound", "Hold Sound", "Release Sound"};

struct MedipackModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
MedipackModule Medipack_t;

Medipack* AsMedipack(QTask* task) { return reinterpret_cast<Medipack*>(task); }

// Defaults for a new parameter task: a 0.01 share healed per round, one round per minute, no ammo
// type and empty names. GetAnim finds no animation until a name is set.
void* Create(QTask* task, void*) {
    Medipack* m = AsMedipack(task);
    m->fFactor = 0.01f;
    m->nRoundsPerMinute = 1;
    m->iAmmoType = AMMO_ID_UNDEFINED;
    std::memset(m->azAnim, 0, sizeof m->azAnim);
    std::memset(m->azSound, 0, sizeof m->azSound);
    return nullptr;
}

// Hands back the list built by Medipack_Open through the context; it is null before Open and after
// Close.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Medipack_t.ptList;
    return nullptr;
}

// The delay divides by the rate: a rate below 1 is read as 1.
void* UpdateInternalData(QTask* task, void*) {
    Medipack* m = AsMedipack(task);
    if (m->nRoundsPerMinute < 1) {
        WarningLog_Warning("Medipack: \"Rounds Per minute\" %d below 1 read as 1\n", m->nRoundsPerMinute);
        m->nRoundsPerMinute = 1;
    }
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, Medipack_t.eType, nullptr);
    return nullptr;
}

// Request kinds 4..6 map to slots 0..2 (the "1st Fire" names) and 17..19 to slots 3..5 (the "3rd
// Fire" names). For example, kind 18 gives 3 + 18 - 17 = 4, "3rd Fire Hold Anim". Any other kind,
// an empty name or a missing hierarchy leaves ptResult as it was.
void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    const Medipack* m = r->ptParameters ? AsMedipack(r->ptParameters) : nullptr;
    if (!m || !r->ptHierarchy) return nullptr;
    int32_t index = -1;
    if (r->eKind >= 4 && r->eKind <= 6) index = r->eKind - 4;
    if (r->eKind >= 17 && r->eKind <= 19) index = 3 + r->eKind - 17;
    if (index >= 0 && m->azAnim[index][0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, m->azAnim[index]);
    return nullptr;
}

// Reports one round per shot, one bullet per round and one round per clip. The ammo type is null
// when the request carries no parameters.
void* GetAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    const Medipack* m = e->ptParameters ? AsMedipack(e->ptParameters) : nullptr;
    e->ptAmmoType = m ? AmmoType_GetAmmoTypeFromID(m->iAmmoType) : nullptr;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1;
    return nullptr;
}

void* Fire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    const Medipack* m = c->ptParameters ? AsMedipack(c->ptParameters) : nullptr;
    if (!m) return nullptr;
    const QTaskType human = Human_GetQTaskType();
    bool isHealed = false;
    // Only an owner whose type derives from the human type is healed, and an undefined human type
    // heals no one.
    if (c->ptOwner && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(c->ptOwner->nType, human)) {
        HumanDamage& d = Human_Get(c->ptOwner)->Damage;
        if (d.vDamage != 0.0f) {
            // Example: max damage 100, factor 0.01 and damage 40 give 40 - 1 = 39, while damage
            // 0.5 gives -0.5, which is raised to 0. Zero damage skips this block, so an unhurt
            // owner spends no round.
            float left = d.vDamage - d.vMaxDamage * m->fFactor;
            if (left < 0.0f) left = 0.0f;
            if (left > d.vMaxDamage) left = d.vMaxDamage;
            d.vDamage = left;
            isHealed = true;
        }
    }
    c->nRoundsUsed = isHealed ? 1 : 0;
    // The rate is clamped here as well, so one that never went through UpdateInternalData cannot
    // divide by zero. Rate 60 gives 60/60*30 = 30 ticks; rate 1 gives 1800.
    const int32_t rate = m->nRoundsPerMinute < 1 ? 1 : m->nRoundsPerMinute;
    c->nDelayTicks = int32_t(60.0f / float(rate) * 30.0f);
    c->fKickAlpha = isHealed ? 0.01f : 0.0f;
    c->fKickGamma = isHealed ? 0.01f : 0.0f;
    c->fKickDamping = isHealed ? 0.1f : 0.0f;
    return nullptr;
}

// The capacity of 12 covers three scalars, six animation names and three sound names. Each name
// slot is 32 bytes, matching the char[32] rows of azAnim and azSound, so offset + i*32 lands on
// row i.
ParameterList* BuildList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    ParameterList* list = ParameterList_New(12);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Medipack, fFactor)), Level_GetParameterTypeReal32(),
                                            "Factor of human max damage to add for each round", kFlags, 0.0, 1.0);
    list = ParameterList_AddParameter(list, int32_t(offsetof(Medipack, nRoundsPerMinute)),
                                      Level_GetParameterTypeint32(), "Rounds Per minute", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(Medipack, iAmmoType)),
                                      ParameterEnumList_GetParameterTypeEnumListInt32(), "AmmoType", kFlags,
                                      AmmoType_GetAmmoEnumList());
    for (int32_t i = 0; i < 6; ++i)
        list = ParameterList_AddParameter(list, int32_t(offsetof(Medipack, azAnim) + size_t(i) * 32), text32,
                                          kAnimLabels[i], kFlags, nullptr);
    for (int32_t i = 0; i < 3; ++i)
        list = ParameterList_AddParameter(list, int32_t(offsetof(Medipack, azSound) + size_t(i) * 32), text32,
                                          kSoundLabels[i], kFlags, nullptr);
    return list;
}

}  // namespace

// The order of the FireTypeHandlers entries ties each handler to its event. This must run before
// Medipack_GetQTaskType or CreateParameters can return a usable type.
void Medipack_Open() {
    MedipackModule& m = Medipack_t;
    m.eType = FireType_NewType("Medipack", sizeof(Medipack), "TASKTYPE_MEDIPACK",
                               FireTypeHandlers{Create, GetList, UpdateInternalData, CreateParameters, GetAnim,
                                                GetAmmoInfo, Fire, QTask_NullHandler});
    m.ptList = BuildList();
}

// Resetting Medipack_t makes the type undefined and the list null again, so a later Open starts
// from scratch.
void Medipack_Close() {
    MedipackModule& m = Medipack_t;
    FireType_DeleteType(m.eType, "TASKTYPE_MEDIPACK", m.ptList);
    m = MedipackModule{};
}

QTaskType Medipack_GetQTaskType() { return Medipack_t.eType; }
