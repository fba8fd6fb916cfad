// Positioned-object base types QObj and DynCubeObj.
#pragma once
#include <cstdint>

#include "foundation/real.h"

// The context of the system event "GetCameraTarget": what a camera should look
// at when it follows the object.
struct CameraTargetInfo {
    Real64x3 vPosition;
    int32_t anWord[3];
    Real32x9 mOrientation;
    float fSize;
    char* zName;  // buffer for the target's name
};

// Creates the system events "Enter", "Leave", "SetPosition" and
// "GetCameraTarget" at their fixed numbers.
void QObj_Open();
void QObj_Close();
