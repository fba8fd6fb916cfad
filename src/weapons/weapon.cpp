#include "weapons/weapon.h"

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
