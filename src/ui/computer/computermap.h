// Computer map camera.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void ComputerMap_Open();
void ComputerMap_Close();

// The satellite-map task, null when none exists.
QTask* ComputerMap_GetComputerMap();
// The map's zoom level, 0 (widest) to 3; scripts read and write it as
// "Computer_nZoomLevel".
int16_t ComputerMap_GetZoomLevel();
