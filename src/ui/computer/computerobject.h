// Computer objects drawing.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// What an object fills in to be drawn on the map computer.
struct ComputerObjectInfo {
    const Real64x3* ptPos;
    const Real32x9* ptOrientation;
    float vSize;
    int32_t eMarker;  // -1 none
    int32_t eMarkerColor;
};

void ComputerObject_Open();
void ComputerObject_Close();

QTaskEvent ComputerObject_GetDrawComputerObjectQTaskEvent();
// The event that draws a camera's view cone on the map.
QTaskEvent ComputerObject_GetDrawCameraConeQTaskEvent();
void ComputerObject_DrawMarker(ComputerObjectInfo* info);
