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

// A sky dome: five colours from the top down and the half angle of its band.
struct SkyDome {
    Real32x3 vTop, vMiddle1, vMiddle2, vBottom1, vBottom2;
    float fHalfAngle;  // radians
};

// A new dome, which becomes the active one.
SkyDome* SkyDome_New();
// Deletes the dome and forgets the active one (null: nothing).
void SkyDome_Delete(SkyDome* dome);
void SkyDome_SetColour(SkyDome* dome, const Real32x3* top, const Real32x3* middle1, const Real32x3* middle2,
                       const Real32x3* bottom1, const Real32x3* bottom2);
void SkyDome_SetHalfAngle(SkyDome* dome, float angle);
void SkyDome_Draw(SkyDome* dome);
// The dome made last and not deleted since, or null.
SkyDome* SkyDome_GetActive();
