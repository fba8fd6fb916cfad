// Plane parts.
#pragma once
#include <cstdint>

void Afterburner_Open();
void Afterburner_Close();
// "AfterburnerPrimitive"; -1 while closed.
int32_t Afterburner_GetPrimType();
