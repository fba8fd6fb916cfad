// Casings, muzzle flashes and impact effects.
#pragma once

void GunShotEffect_Open();
void GunShotEffect_Close();

void GunShotEffect_DeleteEffectsContainer();
