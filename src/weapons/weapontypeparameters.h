// The base type of every per-weapon parameter object of a fire slot.
#pragma once

#include "foundation/qtask.h"

void WeaponTypeParameters_Open();
void WeaponTypeParameters_Close();
QTaskType WeaponTypeParameters_GetQTaskType();
