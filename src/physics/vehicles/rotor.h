// Rotor.
#pragma once
#include <cstdint>

void Rotor_Open();
void Rotor_Close();
// "RotorPrimitive"; -1 while closed.
int32_t Rotor_GetPrimType();
