// Weapon attachment objects.
#pragma once

void WeaponMagicObj_Open();
void WeaponMagicObj_Close();
