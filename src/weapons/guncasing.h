// Gun casings: the brass a gun ejects on machines that draw.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

void GunCasing_Open();
void GunCasing_Close();

// A casing of the model under the parent, flying from the position at the
// velocity (units per tick); null when none is made.
QTask* GunCasing_New(QTask* parent, const Real64x3* position, const Real32x3* velocity,
                     const Real32x9* orientation, const char* model, int32_t isDisplayFlagCleared);
