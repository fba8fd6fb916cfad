// Thrown grenades.
#pragma once

void Grenade_Open();
void Grenade_Close();
