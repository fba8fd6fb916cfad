/*
 * Registers FireMode, a fire type derived from FireType whose shot steps the current weapon item's
 * fire mode instead of firing. FireMode_Open needs FireType_Open to have run first, since the
 * parent type comes from FireType_GetQTaskType. Close removes the script constant and the type,
 * and resets the handle to undefined.
 */
#include "weapons/firemode.h"

#include "level/gamestate.h"
#include "level/level.h"
#include "script/script.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

QTaskType FireMode_eType = QTASK_TYPE_UNDEFINED;

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, FireMode_eType, nullptr);
    return nullptr;
}

// One step per press, however long the button is held.
void* Fire(QTask*, void* context) {
    // In multiplayer a press counts only on its first tick held; otherwise it counts only while
    // the handler exists and its status is zero.
    auto* c = static_cast<WeaponFireContext*>(context);
    const bool isFresh = GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER ? c->nTicksHeld == 0
                                                                         : c->ptHandler && c->ptHandler->nStatus == 0;
    if (!isFresh || !c->ptWeaponType) return nullptr;
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(c->ptHandler);
    if (!item) return nullptr;
    // With 3 available modes, index 2 becomes 3, which is not below 3, so it wraps to 0.
    if (++item->iFireMode >= c->ptWeaponType->nAvailableFireModes) item->iFireMode = 0;
    return nullptr;
}

}  // namespace

void FireMode_Open() {
    FireMode_eType = QTask_NewQTaskType("FireMode", sizeof(QTask), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(FireMode_eType, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(FireMode_eType, Weapon_GetFireQTaskEvent(), Fire);
    Level_SetQTaskTypeSaved(FireMode_eType);
    Script_RegisterConst("TASKTYPE_FIREMODE", FireMode_eType);
}

void FireMode_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_FIREMODE", &symbol)) Script_RemoveSymbol("TASKTYPE_FIREMODE");
    if (FireMode_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(FireMode_eType);
    FireMode_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType FireMode_GetQTaskType() { return FireMode_eType; }
