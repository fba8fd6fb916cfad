#include "weapons/weapon.h"

#include <cstdio>
#include <cstring>

#include "foundation/calltrace.h"
#include "multiplayer/netmanager.h"
#include "weapons/weapontype.h"

namespace {

struct WeaponEventCode {
    char zCode[5];
    const char* zEvent;
};
constexpr WeaponEventCode kEvents[] = {
    {"WSFR", "Weapon_Fire"}, {"WSRS", "Weapon_Release"}, {"WSRL", "Weapon_Reload"},
    {"WSZM", "Weapon_Zoom"}, {"WSAT", "Weapon_Activate"},
};
constexpr int32_t kEventCount = int32_t(sizeof kEvents / sizeof kEvents[0]);

struct WeaponModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent aeEvent[kEventCount] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL};
    QTaskEvent eCreateProjectile = QTASK_EVENT_NULL;  // answered by projectile types
    int32_t isRegistered = 0;  // the codes are in the session manager's registry
};
WeaponModule Weapon_t;

struct FindByName {
    const char* zName;
    WeaponType* ptFound;
};

WeaponType* TypeOfName(const char* weaponID) {
    FindByName find{weaponID, nullptr};
    if (!weaponID) return nullptr;
    WeaponType_EnumerateWeaponTypes(
        [](WeaponType* type, void* user) {
            auto* f = static_cast<FindByName*>(user);
            if (!f->ptFound && std::strncmp(type->zWeaponID, f->zName, sizeof type->zWeaponID) == 0) f->ptFound = type;
        },
        &find);
    return find.ptFound;
}

// The inventory record, when the task is one: an owner may hold any task as
// its weapon handler.
WeaponHandler* Inventory(WeaponHandler* w) {
    if (!w || Weapon_t.eType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(w->tQTask.nType, Weapon_t.eType))
        return nullptr;
    return w;
}

void* CreateHandler(QTask* task, void*) {
    auto* w = reinterpret_cast<WeaponHandler*>(task);
    w->ptCurrent = nullptr;
    w->nStatus = 0;
    w->nItems = 0;
    return nullptr;
}

}  // namespace

void Weapon_Open() {
    Weapon_t = WeaponModule{};
    Weapon_t.eType = QTask_NewQTaskType("WeaponHandler", sizeof(WeaponHandler), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, QTASK_EVENT_CREATE, CreateHandler);
    for (int32_t i = 0; i < kEventCount; ++i)
        Weapon_t.aeEvent[i] = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kEvents[i].zEvent);
    Weapon_t.eCreateProjectile = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "Weapon_CreateProjectile");
    // Without a session manager there is no registry to join.
    if (NetManager_GetGameMessageChatQTaskEvent() == QTASK_EVENT_NULL) return;
    for (int32_t i = 0; i < kEventCount; ++i)
        NetManager_RegisterGameMessage(NetManager_Code(kEvents[i].zCode), Weapon_t.aeEvent[i], 0);
    Weapon_t.isRegistered = 1;
}

void Weapon_Close() {
    if (Weapon_t.isRegistered)
        for (const WeaponEventCode& e : kEvents) NetManager_RemoveGameMessage(NetManager_Code(e.zCode));
    for (QTaskEvent e : Weapon_t.aeEvent)
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    if (Weapon_t.eCreateProjectile != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(Weapon_t.eCreateProjectile);
    if (Weapon_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Weapon_t.eType);
    Weapon_t = WeaponModule{};
}

QTaskType Weapon_GetQTaskType() { return Weapon_t.eType; }

WeaponHandler* Weapon_New(QTask* owner) {
    if (Weapon_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<WeaponHandler*>(QTask_NewFn(owner, Weapon_t.eType, nullptr));
}

QTaskEvent Weapon_GetFireQTaskEvent() { return Weapon_t.aeEvent[0]; }
QTaskEvent Weapon_GetReleaseQTaskEvent() { return Weapon_t.aeEvent[1]; }
QTaskEvent Weapon_GetReloadQTaskEvent() { return Weapon_t.aeEvent[2]; }
QTaskEvent Weapon_GetZoomQTaskEvent() { return Weapon_t.aeEvent[3]; }
QTaskEvent Weapon_GetActivateQTaskEvent() { return Weapon_t.aeEvent[4]; }
QTaskEvent Weapon_GetCreateProjectileQTaskEvent() { return Weapon_t.eCreateProjectile; }

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Weapon_InitHandlers() {}
// STAND-IN: the inventory's own tests replace this neutral answer.
int32_t Weapon_IsInInventoryAndFull(WeaponHandler*, WeaponType*, int32_t, int32_t) { return 0; }
// STAND-IN: the inventory's slot-menu texts replace this display name of the
// category's first enabled weapon (empty for none).
void Weapon_CategoryDescription(WeaponHandler* inventory, int32_t category, char* out, int32_t size) {
    if (!out || size <= 0) return;
    const WeaponType* type = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, category, nullptr);
    std::snprintf(out, size_t(size), "%.31s", type ? type->zName : "");
}

// STAND-IN: the inventory replaces these: they keep the entries of the
// inventory record and report each change.
WeaponHandlerItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* inventory, const WeaponType* type) {
    inventory = Inventory(inventory);
    if (!inventory || !type) return nullptr;
    for (int32_t i = 0; i < inventory->nItems; ++i)
        if (inventory->atItems[i].ptType == type) return &inventory->atItems[i];
    return nullptr;
}

WeaponHandlerItem* Weapon_GetCurrentWeaponTypeItem(WeaponHandler* inventory) {
    inventory = Inventory(inventory);
    return inventory ? Weapon_GetWeaponTypeItemFromWeaponType(inventory, inventory->ptCurrent) : nullptr;
}

WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* inventory) {
    inventory = Inventory(inventory);
    return inventory ? inventory->ptCurrent : nullptr;
}

WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* inventory, int32_t category,
                                                        WeaponType* after) {
    inventory = Inventory(inventory);
    if (!inventory) return nullptr;
    bool isPast = after == nullptr;
    for (int32_t i = 0; i < inventory->nItems; ++i) {
        const WeaponHandlerItem& item = inventory->atItems[i];
        if (!isPast) {
            isPast = item.ptType == after;
            continue;
        }
        if (item.isEnabled && item.ptType->eWeaponCategory == category) return item.ptType;
    }
    return nullptr;
}

int32_t Weapon_IsWeaponSelectable(WeaponHandler* inventory, const WeaponType* type) {
    const WeaponHandlerItem* item = Weapon_GetWeaponTypeItemFromWeaponType(inventory, type);
    return item && item->isEnabled ? 1 : 0;
}

void Weapon_EnableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag) {
    inventory = Inventory(inventory);
    CallTrace_Add("Weapon_EnableWeaponType %s %d", weaponID, flag);
    WeaponType* type = TypeOfName(weaponID);
    if (!inventory || !type) return;
    WeaponHandlerItem* item = Weapon_GetWeaponTypeItemFromWeaponType(inventory, type);
    if (!item) {
        if (inventory->nItems >= WEAPON_MAX_ITEMS) return;
        item = &inventory->atItems[inventory->nItems++];
        *item = WeaponHandlerItem{type, 0, 0, 0, 0};
    }
    item->isEnabled = 1;
}

void Weapon_DisableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag) {
    inventory = Inventory(inventory);
    CallTrace_Add("Weapon_DisableWeaponType %s %d", weaponID, flag);
    WeaponHandlerItem* item = Weapon_GetWeaponTypeItemFromWeaponType(inventory, TypeOfName(weaponID));
    if (!item) return;
    item->isEnabled = 0;
    if (flag) item->nRounds = item->nAmmo = 0;
    if (inventory->ptCurrent == item->ptType) inventory->ptCurrent = nullptr;
}

void Weapon_ClearAllWeapons(WeaponHandler* inventory) {
    inventory = Inventory(inventory);
    CallTrace_Add("Weapon_ClearAllWeapons");
    if (!inventory) return;
    for (int32_t i = 0; i < inventory->nItems; ++i) {
        WeaponHandlerItem& item = inventory->atItems[i];
        item.isEnabled = 0;
        item.nRounds = item.nAmmo = 0;
    }
    inventory->ptCurrent = nullptr;
}

void Weapon_Activate(WeaponHandler* inventory, const char* weaponID, int32_t isLocal) {
    inventory = Inventory(inventory);
    CallTrace_Add("Weapon_Activate %s %d", weaponID ? weaponID : "", isLocal);
    WeaponType* type = TypeOfName(weaponID);
    if (inventory && Weapon_IsWeaponSelectable(inventory, type)) inventory->ptCurrent = type;
}

void Weapon_ReleaseFire(WeaponHandler* /*inventory*/, int32_t slot) { CallTrace_Add("Weapon_ReleaseFire %d", slot); }

QTask* Weapon_GetOverlayQTask(WeaponHandler* /*inventory*/) { return nullptr; }
void Weapon_SetOverlayStatus(WeaponHandler* /*inventory*/, int32_t status) {
    CallTrace_Add("Weapon_SetOverlayStatus %d", status);
}

// The wire size of each weapon message; 0 for a code that is not one.
int32_t Weapon_GetMessageSize(int32_t code) {
    if (code == NetManager_Code("WSFR")) return WEAPON_WSFR_SIZE;
    if (code == NetManager_Code("WSRS")) return WEAPON_WSRS_SIZE;
    if (code == NetManager_Code("WSRL")) return WEAPON_WSRL_SIZE;
    if (code == NetManager_Code("WSZM")) return WEAPON_WSZM_SIZE;
    if (code == NetManager_Code("WSAT")) return WEAPON_WSAT_SIZE;
    return 0;
}
// STAND-IN: the weapon handler's operator, team and ammunition pools replace
// these: the calls are reported.
void Weapon_SetHumanOperator(WeaponHandler* /*inventory*/, QTask* /*human*/) {}
void Weapon_SetTeam(WeaponHandler* /*inventory*/, int32_t /*team*/) {}
void Weapon_LimitAmmoType(WeaponHandler* /*inventory*/, const char* ammoID, int32_t limit) {
    CallTrace_Add("Weapon_LimitAmmoType %s %d", ammoID, limit);
}
void Weapon_AddAmmoToAmmoType(WeaponHandler* /*inventory*/, const char* ammoID, int32_t count) {
    CallTrace_Add("Weapon_AddAmmoToAmmoType %s %d", ammoID, count);
}
