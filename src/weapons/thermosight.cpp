/*
 * Registers a task type derived from Zoom that reuses Zoom's size, create and delete handlers and
 * parameter list, adding its own fire and deactivate handlers that switch thermal vision together
 * with the scope overlay. ThermoSight_Open must run before the type is used, after Zoom's type
 * exists, and ThermoSight_Close undoes each registration and resets the module state.
 */
#include "weapons/thermosight.h"

#include "level/level.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "presentation/uilink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"

namespace {

struct ThermoSightModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
// Module state: the registered type and the parameter list derived from Zoom's, both unset until
// ThermoSight_Open.
ThermoSightModule ThermoSight_t;

// Answers the parameter-list query by writing the derived list into the ParameterList pointer that
// the context points to.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ThermoSight_t.ptList;
    return nullptr;
}

// The overlay parameters are made after load.
void* CreateParameters(QTask*, void* context) {
    // The new parameter object is a ThermoSight task made as a child of the context's parent,
    // handed back through ptCreated.
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, ThermoSight_t.eType, nullptr);
    return nullptr;
}

// Thermal vision follows the scope.
void* Fire(QTask* task, void* context) {
    // Zoom's fire handler runs first, so the overlay status read below already reflects the scope
    // it toggled; it is called even with a null context.
    Zoom_FireHandler(task, context);
    auto* c = static_cast<WeaponFireContext*>(context);
    if (!c) return nullptr;
    // Any nonzero overlay status counts as on, so the infra overlay and the handler's thermal flag
    // both get exactly 0 or 1.
    const int32_t isOn = Weapon_GetOverlayStatus(c->ptHandler) != 0 ? 1 : 0;
    BinocularOverlay_EnableInfra(isOn);
    Weapon_SetThermoVision(c->ptHandler, isOn);
    return nullptr;
}

void* DeActivate(QTask*, void* context) {
    auto* c = static_cast<WeaponSwitchContext*>(context);
    // The infra overlay is switched off before the null check, so it goes off even without a
    // context.
    BinocularOverlay_EnableInfra(0);
    if (!c) return nullptr;
    Weapon_SetOverlayStatus(c->ptHandler, 0);
    Weapon_SetThermoVision(c->ptHandler, 0);
    return nullptr;
}

}  // namespace

void ThermoSight_Open() {
    ThermoSightModule& m = ThermoSight_t;
    // The type takes sizeof(Zoom), so a ThermoSight task has the same layout as a zoom task.
    m.eType = QTask_NewQTaskType("ThermoSight", sizeof(Zoom), Zoom_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Zoom_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Zoom_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetFireQTaskEvent(), Fire);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetDeActivateQTaskEvent(), DeActivate);
    Level_SetQTaskTypeSavedNoChildren(m.eType);
    Script_RegisterConst("TASKTYPE_THERMOSIGHT", m.eType);
    m.ptList = ParameterList_DeriveFromQTaskType(Zoom_GetQTaskType(), 0);
}

void ThermoSight_Close() {
    ThermoSightModule& m = ThermoSight_t;
    Symbol* symbol = nullptr;
    // The script constant is removed only when it is found.
    if (Symbol_Find("TASKTYPE_THERMOSIGHT", &symbol)) Script_RemoveSymbol("TASKTYPE_THERMOSIGHT");
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Resetting the module makes ThermoSight_GetQTaskType return QTASK_TYPE_UNDEFINED after Close.
    m = ThermoSightModule{};
}

QTaskType ThermoSight_GetQTaskType() { return ThermoSight_t.eType; }
