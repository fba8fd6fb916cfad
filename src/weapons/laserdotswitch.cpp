/*
 * Defines a fire type that toggles the laser dot of the current weapon item. Open registers the
 * type under the fire type, with create, delete, parameter, fire and release handlers, and
 * publishes it as a script constant. Close takes both away. Only the release handler changes
 * anything: each release flips isLaserDotOn between 0 and 1.
 */
#include "weapons/laserdotswitch.h"

#include "level/level.h"
#include "script/script.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr const char* kConst = "TASKTYPE_LASERDOTSWITCH";

struct LaserDotSwitchModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
LaserDotSwitchModule LaserDotSwitch_t;

void* Create(QTask* task, void*) {
    // The switch has no settings; its one word starts at 0.
    reinterpret_cast<LaserDotSwitch*>(task)->nWord = 0;
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, LaserDotSwitch_t.eType, nullptr);
    return nullptr;
}

// Letting the button go flips the dot.
void* Release(QTask*, void* context) {
    auto* c = static_cast<WeaponReleaseContext*>(context);
    if (WeaponItem* item = c && c->ptHandler ? Weapon_GetCurrentWeaponTypeItem(c->ptHandler) : nullptr)
        item->isLaserDotOn = item->isLaserDotOn ? 0 : 1;
    return nullptr;
}

}  // namespace

void LaserDotSwitch_Open() {
    LaserDotSwitchModule& m = LaserDotSwitch_t;
    m.eType = QTask_NewQTaskType("LaserDotSwitch", sizeof(LaserDotSwitch), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    // Holding the button does nothing.
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetFireQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetReleaseQTaskEvent(), Release);
    Level_SetQTaskTypeSavedNoChildren(m.eType);
    Script_RegisterConst(kConst, m.eType);
}

void LaserDotSwitch_Close() {
    LaserDotSwitchModule& m = LaserDotSwitch_t;
    Symbol* symbol = nullptr;
    // The constant is removed only when the symbol table still holds it.
    if (Symbol_Find(kConst, &symbol)) Script_RemoveSymbol(kConst);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Reset so the type reads undefined after close.
    m = LaserDotSwitchModule{};
}

QTaskType LaserDotSwitch_GetQTaskType() { return LaserDotSwitch_t.eType; }
