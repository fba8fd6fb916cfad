// Mounted gun.
#pragma once

void StationaryGun_Open();
void StationaryGun_Close();
