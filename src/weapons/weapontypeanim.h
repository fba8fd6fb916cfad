// Weapon animation tables.
#pragma once

void WeaponTypeAnim_Open();
void WeaponTypeAnim_Close();
