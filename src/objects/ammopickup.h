// Ammunition pickup and AddAmmo.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void AmmoPickup_Open();
void AmmoPickup_Close();

// The event a body answers with its ammunition request.
QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent();
// STAND-IN: the ammunition pickup's request record replaces this one.
struct AmmoPickupRequest {
    int32_t nAmmoType;
    int32_t nRounds;
    int32_t isNetwork;
};
