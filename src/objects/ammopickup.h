// Ammunition pickup and AddAmmo.
#pragma once

#include "foundation/qtask.h"

void AmmoPickup_Open();
void AmmoPickup_Close();

// The event a body answers with its ammunition request.
QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent();
