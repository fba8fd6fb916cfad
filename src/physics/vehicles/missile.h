// Missile.
#pragma once

// Missile_Open, Missile_Close and Missile_DeleteAllSmoke have empty bodies and change no state.
void Missile_Open();
void Missile_Close();

void Missile_DeleteAllSmoke();
