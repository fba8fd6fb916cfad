// Computer map camera.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void ComputerMap_Open();
void ComputerMap_Close();

// The satellite-map task, null when none exists.
QTask* ComputerMap_GetComputerMap();

QTaskType ComputerMap_GetQTaskType();
// The map page under the menu task; null while the page is not built.
QTask* ComputerMap_New(QTask* menu);
// The task the map centres on when its page is next built; null for none.
void ComputerMap_SetPositionTask(QTask* task);

// The map's zoom level, 0 (widest) to 3; scripts read and write it as
// "Computer_nZoomLevel".
int16_t ComputerMap_GetZoomLevel();
