// Rotor.
#pragma once

void Rotor_Open();
void Rotor_Close();
