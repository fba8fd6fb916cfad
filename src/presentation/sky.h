// The sky colour and the sky's level-of-detail model; drawing them is left to
// a renderer.
#pragma once

#include "foundation/real.h"

struct LODVirModel;

extern Real32x3 Sky_tColor;
extern LODVirModel* Sky_ptLODVirModel;  // "Sky", from Sky_Open on

void Sky_Open();
void Sky_Close();
void Sky_SetColor(const Real32x3* colour);
void Sky_Draw();
