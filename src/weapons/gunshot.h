// Hit-scan bullets.
#pragma once
#include <cstdint>

void GunShot_Open();
void GunShot_Close();

void GunShot_EnableGunShotEffects(int32_t flag);
