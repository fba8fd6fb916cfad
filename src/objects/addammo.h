// Ammunition pickup and AddAmmo.
#pragma once

void AddAmmo_Open();
void AddAmmo_Close();
