/*
 * Registers AddAmmo, a level task edited through two parameters: an ammunition name chosen from
 * the ammo enum list and a 16-bit round count. When parameters are updated, the name is turned
 * into a type ID; on the task's first run the rounds go to its parent's weapon, provided the
 * parent derives from Human and both the type and the weapon exist, and the task then deletes
 * itself either way. The type is saved without children.
 */
#include "objects/addammo.h"

#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"

namespace {

struct AddAmmoModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
AddAmmoModule AddAmmo_t;

void* CreateHandler(QTask* task, void*) {
    AddAmmo* a = AddAmmo_Get(task);
    // The type ID stays 0 until the update event resolves the name.
    a->iAmmoTypeID = 0;
    std::memset(a->zAmmoID, 0, sizeof a->zAmmoID);
    a->nAmmo = 0;
    return nullptr;
}

void* RunHandler(QTask* task) {
    AddAmmo* a = AddAmmo_Get(task);
    QTask* parent = task->ptParent;
    const QTaskType human = Human_GetQTaskType();
    if (parent && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(parent->nType, human)) {
        const AmmoType* type = AmmoType_GetAmmoTypeFromID(a->iAmmoTypeID);
        if (WeaponHandler* weapon = Human_Get(parent)->ptWeapon; type && weapon)
            Weapon_AddAmmoToAmmoType(weapon, type->zAmmoID, a->nAmmo);
    }
    // Deleting inside its own run handler is the task's last use; nothing after it touches a.
    QTask_Delete(task);
    return nullptr;
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AddAmmo_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalDataHandler(QTask* task, void*) {
    AddAmmo* a = AddAmmo_Get(task);
    Mem_PushAllocationState(0);
    a->iAmmoTypeID = AmmoType_GetIDFromScriptID(a->zAmmoID);  // a name that is no constant is no type
    Mem_PopAllocationState();
    return nullptr;
}

}  // namespace

QTaskType AddAmmo_GetQTaskType() { return AddAmmo_t.eType; }

void AddAmmo_Open() {
    AddAmmoModule& m = AddAmmo_t;
    // The list is built with room for two entries before the type is registered, and Close deletes
    // it after the type.
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameter(l, offsetof(AddAmmo, zAmmoID), ParameterEnumList_GetParameterTypeEnumListString32(),
                                   "ID", 7, AmmoType_GetAmmoEnumList());
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(AddAmmo, nAmmo), Level_GetParameterTypeint16(), "Ammo", 7,
                                                   nullptr);
    const QTaskType t = m.eType = QTask_NewQTaskType("AddAmmo", sizeof(AddAmmo), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalDataHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
}

void AddAmmo_Close() {
    AddAmmoModule& m = AddAmmo_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    ParameterList_Delete(m.ptParameterList);
    // Resetting the module returns the type to undefined and drops the deleted list pointer.
    m = AddAmmoModule{};
}
