// Thrown grenades.
#pragma once
#include <cstdint>

void Grenade_Open();
void Grenade_Close();

// The next grenade id, 0 to 254.
int32_t Grenade_GetNextTaskID();
// Applies a grenade's state ("UPGR", the whole message).
void Grenade_HandleUpdatePacket(const uint8_t* message);
