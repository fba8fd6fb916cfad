// Weapon handler and inventory.
#pragma once
#include <cstdint>

struct WeaponHandler;
struct WeaponType;

void Weapon_Open();
void Weapon_Close();

void Weapon_Activate(WeaponHandler* inventory, const char* weaponID, int32_t isLocal);
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* inventory);
void Weapon_InitHandlers();
// Whether a weapon of type's category is held with full ammunition.
int32_t Weapon_IsInInventoryAndFull(WeaponHandler* inventory, WeaponType* type, int32_t checkAmmo, int32_t slot);
// The next enabled weapon of a category after the given one (from the start for none).
WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* inventory, int32_t category,
                                                        WeaponType* after);

struct QTask;
// Inventory answers and changes by weapon type or its id name.
int32_t Weapon_IsWeaponSelectable(WeaponHandler* inventory, const WeaponType* type);
void Weapon_EnableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag);
void Weapon_DisableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag);
void Weapon_ClearAllWeapons(WeaponHandler* inventory);
QTask* Weapon_GetOverlayQTask(WeaponHandler* inventory);
// 0 none, 2 shown.
void Weapon_SetOverlayStatus(WeaponHandler* inventory, int32_t status);
