/*
 * Sets up FireType, the base task type under WeaponTypeParameters, and the helpers that build and
 * tear down concrete fire types on it. The base answers ammo queries with no ammunition and
 * registers each fire type task as its own child. FireType_Open must come before FireType_NewType,
 * because the new types take the stored handle as their parent.
 */
#include "weapons/firetype.h"

#include "level/level.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"

namespace {

QTaskType FireType_eType = QTASK_TYPE_UNDEFINED;

// No ammunition: such a slot can always fire.
void* GetAmmoInfo(QTask*, void* context) {
    auto* entry = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    // No ammo type, zero rounds per shot and zero bullets per round, with a one-round clip.
    entry->ptAmmoType = nullptr;
    entry->nRoundsPerShot = 0;
    entry->nBulletsPerRound = 0;
    entry->nRoundsPerClip = 1;
    return nullptr;
}

void* FindChildren(QTask* task) {
    // The same task is passed as both arguments, so the fire type registers itself.
    WeaponType_RegisterChild(task, task);
    return nullptr;
}

}  // namespace

void FireType_Open() {
    FireType_eType = QTask_NewQTaskType("FireType", sizeof(QTask), WeaponTypeParameters_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(FireType_eType, WeaponType_GetGetAmmoInfoQTaskEvent(), GetAmmoInfo);
    QTask_LinkQTaskEventHandlerNoContextFn(FireType_eType, WeaponType_GetFindChildrenQTaskEvent(), FindChildren);
}

void FireType_Close() {
    if (FireType_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(FireType_eType);
    FireType_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType FireType_GetQTaskType() { return FireType_eType; }

QTaskType FireType_NewType(const char* name, uint32_t size, const char* constant, const FireTypeHandlers& h) {
    const QTaskType type = QTask_NewQTaskType(name, size, FireType_eType, 0);
    const struct {
        QTaskEvent event;
        QTaskEventFn fn;
    } links[] = {
        {QTASK_EVENT_CREATE, h.pfCreate},
        {ParameterList_GetGetParameterListQTaskEvent(), h.pfGetList},
        {ParameterList_GetUpdateInternalDataQTaskEvent(), h.pfUpdateInternalData},
        {WeaponType_GetCreateParametersQTaskEvent(), h.pfCreateParameters},
        {WeaponType_GetGetAnimQTaskEvent(), h.pfGetAnim},
        {WeaponType_GetGetAmmoInfoQTaskEvent(), h.pfGetAmmoInfo},
        {Weapon_GetFireQTaskEvent(), h.pfFire},
        {Weapon_GetReleaseQTaskEvent(), h.pfRelease},
    };
    // A null handler leaves its event unlinked on the new type.
    for (const auto& l : links)
        if (l.fn) QTask_LinkQTaskEventHandlerFn(type, l.event, l.fn);
    Level_SetQTaskTypeSaved(type);
    Script_RegisterConst(constant, type);
    return type;
}

void FireType_DeleteType(QTaskType type, const char* constant, ParameterList* list) {
    Symbol* symbol = nullptr;
    // The constant is removed only when the lookup finds it; a null list or an undefined type is
    // likewise skipped.
    if (Symbol_Find(constant, &symbol)) Script_RemoveSymbol(constant);
    if (list) ParameterList_Delete(list);
    if (type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(type);
}
