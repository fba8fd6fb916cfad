// Transform contexts.
#pragma once
#include <cstdint>

#include "foundation/real.h"

void TransContext_Open();
void TransContext_Close();

// A camera transform: where the camera is and how it projects.
struct TransContext {
    Real32x9 mCamera;  // rows: the camera's axes, the third its view direction
    Real64x3 vCamera;  // world units
    float fZoom;          // horizontal projection scale
    float fDerivedScale;  // vertical projection scale
    float fCentreX, fCentreY;
    uint32_t nTimeStamp;  // changes whenever the transform changes
};

// The camera being drawn for.
extern TransContext TransContext_tActiveTransContext;
uint32_t TransContext_GetActiveTransContextTimeStamp();
