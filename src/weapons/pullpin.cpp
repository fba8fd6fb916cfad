/*
 * Defines the PullPin fire type. Its press creates nothing and uses no round: it only marks the
 * firing handler's grenade as cooked and loads the countdown from the explode time. The projectile
 * launcher's fire and release handlers read that cooked countdown as the fuse and then clear it.
 * Open registers the type under FireType with no-op handlers for delete, run and internal-data
 * updates, together with list, parameter-creation, animation, ammo and fire handlers; Close
 * removes them again.
 */
#include "weapons/pullpin.h"

#include <cstddef>
#include <cstring>

#include "level/level.h"
#include "level/parameterlist.h"
#include "models/hierarchy.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 5;
constexpr char kConstant[] = "TASKTYPE_PULLPIN";

struct PullPinModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
PullPinModule PullPin_t;

PullPin* AsPullPin(QTask* task) { return reinterpret_cast<PullPin*>(task); }

// Sets only the two names and the fuse; the default of 4.0 s becomes 120 ticks when fired.
void* PullPin_CreateHandler(QTask* task, void*) {
    PullPin* p = AsPullPin(task);
    std::memset(p->z1stFireAnim, 0, sizeof p->z1stFireAnim);
    std::memset(p->z3rdFireAnim, 0, sizeof p->z3rdFireAnim);
    p->fExplodeTime = 4.0f;
    return nullptr;
}

void* PullPin_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = PullPin_t.ptList;
    return nullptr;
}

void* PullPin_CreateParametersHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, PullPin_t.eType, nullptr);
    return nullptr;
}

// Kind 4 picks the 1st-person name and 17 the 3rd-person one; any other kind, or an empty name,
// leaves ptResult unset.
void* PullPin_GetAnimHandler(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    PullPin* p = r->ptParameters ? AsPullPin(r->ptParameters) : nullptr;
    if (!p || !r->ptHierarchy) return nullptr;
    const char* name = r->eKind == 4 ? p->z1stFireAnim : r->eKind == 17 ? p->z3rdFireAnim : nullptr;
    if (name && name[0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
    return nullptr;
}

// Reports no ammo type and zero rounds and bullets per shot, matching the fire handler, which uses
// no round; the clip size is 1.
void* PullPin_GetAmmoInfoHandler(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = nullptr;
    e->nRoundsPerShot = 0;
    e->nBulletsPerRound = 0;
    e->nRoundsPerClip = 1;
    return nullptr;
}

// A new press restarts the countdown; the handler counts it down.
void* PullPin_FireHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    PullPin* p = c->ptParameters ? AsPullPin(c->ptParameters) : nullptr;
    if (!p) return nullptr;
    if (c->ptHandler) {
        c->ptHandler->isCookGrenade = 1;
        // Seconds to ticks at 30 per second: an explode time of 4.0 gives 120.
        c->ptHandler->nCookTicks = int32_t(p->fExplodeTime * 30.0f);
    }
    // The press itself uses no round and sets no delay.
    c->nRoundsUsed = 0;
    c->nDelayTicks = 0;
    c->fKickAlpha = 0.01f;
    c->fKickGamma = 0.01f;
    c->fKickDamping = 0.1f;
    return nullptr;
}

// Three entries: the two animation names and the explode time.
ParameterList* BuildList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, int32_t(offsetof(PullPin, z1stFireAnim)), text32, "1st Fire Anim", kFlags,
                                      nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(PullPin, z3rdFireAnim)), text32, "3rd Fire Anim", kFlags,
                                      nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(PullPin, fExplodeTime)), Level_GetParameterTypeReal32(),
                                      "Explode Time (seconds)", kFlags, nullptr);
    return list;
}

}  // namespace

void PullPin_Open() {
    PullPinModule& m = PullPin_t;
    m.eType = QTask_NewQTaskType("PullPin", sizeof(PullPin), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, PullPin_CreateHandler);
    // Delete, run and update-internal-data are linked to no-op handlers, since this type has no
    // internal data to free or derive.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(),
                                  PullPin_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetCreateParametersQTaskEvent(), PullPin_CreateParametersHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetGetAnimQTaskEvent(), PullPin_GetAnimHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetGetAmmoInfoQTaskEvent(), PullPin_GetAmmoInfoHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetFireQTaskEvent(), PullPin_FireHandler);
    Level_SetQTaskTypeSaved(m.eType);
    Script_RegisterConst(kConstant, m.eType);
    m.ptList = BuildList();
}

// Undoes Open in the order script constant, list, task type, then resets the module so Open can
// run again.
void PullPin_Close() {
    PullPinModule& m = PullPin_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kConstant, &symbol)) Script_RemoveSymbol(kConstant);
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = PullPinModule{};
}

QTaskType PullPin_GetQTaskType() { return PullPin_t.eType; }
