// Haze layers: fog bands the draw traversal meets in the world's cube tree.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

void Hazinglayers_Open();
void Hazinglayers_Close();

// A fog layer over the box between the heights; colour null means black.
QTask* Hazinglayers_New(const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour, float settings,
                        double bottom, double top);
void Hazinglayers_Update(QTask* layer, const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour,
                         float settings, double bottom, double top);
void Hazinglayers_Delete(QTask* layer);
