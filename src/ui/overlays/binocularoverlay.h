// Binocular overlay and infrared switch.
#pragma once
#include <cstdint>

void BinocularOverlay_Open();
void BinocularOverlay_Close();
// Thermal vision of the binocular overlay, on (1) or off (0).
void BinocularOverlay_EnableInfra(int32_t isOn);
