// Thrown grenades.
#pragma once
#include <cstdint>

void Grenade_Open();
void Grenade_Close();

// The next grenade id, 0 to 254.
int32_t Grenade_GetNextTaskID();
// Applies a grenade's state ("UPGR", the whole message).
void Grenade_HandleUpdatePacket(const uint8_t* message);

#include "foundation/qtask.h"
#include "foundation/real.h"

// Context of the smoke-area event a smoke cloud sends to the humans.
struct GrenadeSmokeArea {
    Real64x3 vCentre;
    float fRadius;
};
QTaskEvent Grenade_GetSmokeAreaQTaskEvent();
// Asks a holder how long it has held a grenade (an int32 answer).
QTaskEvent Grenade_GetGetGrenadeHeldTimeQTaskEvent();
