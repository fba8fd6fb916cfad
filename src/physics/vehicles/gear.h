// Plane parts.
#pragma once

void Gear_Open();
void Gear_Close();
