// Weapon definitions.
#pragma once

void WeaponType_Open();
void WeaponType_Close();

void WeaponType_LoadConfig();
void WeaponType_MakeWeaponTypeAnimTables();
