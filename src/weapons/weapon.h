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
