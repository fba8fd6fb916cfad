// Computer level objects: highlights, limit and objectives.
#pragma once
#include <cstdint>

#include "foundation/real.h"

void ComputerHilight_Open();
void ComputerHilight_Close();

// The target positions of an objective: the first, the further one, and
// their number (0 when the objective has none).
int32_t ComputerHilight_GetEnumObjectivePos(Real64x3* first, Real64x3* further, int32_t objective);
