// Weapon attachment objects.
#pragma once

#include "foundation/qtask.h"

void WeaponMagicObj_Open();
void WeaponMagicObj_Close();

// The type of the weapon objects a hand animation carries.
QTaskType WeaponMagicObj_GetQTaskType();
