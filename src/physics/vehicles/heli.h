// Helicopter.
#pragma once

// Heli_Open and Heli_Close have empty bodies, so calling either changes nothing.
void Heli_Open();
void Heli_Close();
