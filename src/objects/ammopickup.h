// Ammunition pickup and AddAmmo.
#pragma once

void AmmoPickup_Open();
void AmmoPickup_Close();
