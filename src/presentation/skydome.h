// Sky and sky dome. The dome module also holds the sun: the directional light
// that the directional-light task sets and that collision light levels read.
#pragma once

#include "foundation/real.h"

// A directional light as the sun's readers see it.
struct SkyDomeLight {
    Real32x3 vDirection;
    Real32x3 vColour;
};

void SkyDome_Open();
void SkyDome_Close();

// The sun, kept by pointer; null: no sun (always so on a dedicated server).
void SkyDome_SetDirlight(const SkyDomeLight* light);
const SkyDomeLight* SkyDome_GetDirlight();
