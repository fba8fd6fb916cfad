/*
 * Registers WeaponTypeParameters as a bare QTask type and links the weapon type's
 * delete-parameters event to a handler that deletes the parameter object passed in the event
 * context. The registered type is the base that other per-slot parameter types can derive from.
 */
#include "weapons/weapontypeparameters.h"

#include "weapons/weapontype.h"

namespace {

QTaskType WeaponTypeParameters_eType = QTASK_TYPE_UNDEFINED;

// Context: {the parameter object, the same}.
void* DeleteParameters(QTask*, void* context) {
    // Only the first of the two context pointers is used; a null entry is ignored.
    QTask* parameters = static_cast<QTask**>(context)[0];
    if (parameters) QTask_Delete(parameters);
    return nullptr;
}

}  // namespace

void WeaponTypeParameters_Open() {
    WeaponTypeParameters_eType =
        QTask_NewQTaskType("WeaponTypeParameters", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(WeaponTypeParameters_eType, WeaponType_GetDeleteParametersQTaskEvent(),
                                  DeleteParameters);
}

void WeaponTypeParameters_Close() {
    // Guarded so that Close before Open, or a repeated Close, deletes nothing.
    if (WeaponTypeParameters_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(WeaponTypeParameters_eType);
    WeaponTypeParameters_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType WeaponTypeParameters_GetQTaskType() { return WeaponTypeParameters_eType; }
