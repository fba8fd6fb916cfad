// Plane parts.
#pragma once

void CockpitShield_Open();
void CockpitShield_Close();
