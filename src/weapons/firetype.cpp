#include "weapons/firetype.h"

#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"

namespace {

QTaskType FireType_eType = QTASK_TYPE_UNDEFINED;

// No ammunition: such a slot can always fire.
void* GetAmmoInfo(QTask*, void* context) {
    auto* entry = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    entry->ptAmmoType = nullptr;
    entry->nRoundsPerShot = 0;
    entry->nBulletsPerRound = 0;
    entry->nRoundsPerClip = 1;
    return nullptr;
}

void* FindChildren(QTask* task) {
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
