#include "weapons/weapon.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Weapon_Open() {}
void Weapon_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Weapon_Activate(WeaponHandler* /*inventory*/, const char* /*weaponID*/, int32_t /*isLocal*/) {}
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* /*inventory*/) { return nullptr; }
void Weapon_InitHandlers() {}
// STAND-IN: the inventory's own tests replace these neutral answers.
int32_t Weapon_IsInInventoryAndFull(WeaponHandler*, WeaponType*, int32_t, int32_t) { return 0; }
WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler*, int32_t, WeaponType*) { return nullptr; }

// STAND-IN: the inventory replaces these: nothing is held, changes report the call.
int32_t Weapon_IsWeaponSelectable(WeaponHandler* /*inventory*/, const WeaponType* /*type*/) { return 0; }
void Weapon_EnableWeaponType(WeaponHandler* /*inventory*/, const char* weaponID, int32_t flag) {
    StandIn_Call("Weapon_EnableWeaponType %s %d", weaponID, flag);
}
void Weapon_DisableWeaponType(WeaponHandler* /*inventory*/, const char* weaponID, int32_t flag) {
    StandIn_Call("Weapon_DisableWeaponType %s %d", weaponID, flag);
}
void Weapon_ClearAllWeapons(WeaponHandler* /*inventory*/) { StandIn_Call("Weapon_ClearAllWeapons"); }
QTask* Weapon_GetOverlayQTask(WeaponHandler* /*inventory*/) { return nullptr; }
void Weapon_SetOverlayStatus(WeaponHandler* /*inventory*/, int32_t status) {
    StandIn_Call("Weapon_SetOverlayStatus %d", status);
}
