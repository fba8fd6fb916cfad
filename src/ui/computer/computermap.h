// Computer map camera.
#pragma once

#include "foundation/qtask.h"

void ComputerMap_Open();
void ComputerMap_Close();

// The satellite-map task, null when none exists.
QTask* ComputerMap_GetComputerMap();
