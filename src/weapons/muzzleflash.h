// Casings, muzzle flashes and impact effects.
#pragma once

void MuzzleFlash_Open();
void MuzzleFlash_Close();
