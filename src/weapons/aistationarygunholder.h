// AI-operated mounted guns.
#pragma once
#include "foundation/qtask.h"

struct WeaponHandler;

void AIStationaryGunHolder_Open();
void AIStationaryGunHolder_Close();

// Level objects holding a mounted gun with a weapon handler of its own.
QTaskType AIStationaryGunHolder_GetQTaskType();
// The weapon handler of the holder's mounted gun, or none.
WeaponHandler* AIStationaryGunHolder_GetWeaponHandler(QTask* holder);
