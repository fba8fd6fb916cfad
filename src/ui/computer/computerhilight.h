// Computer level objects: highlights, limit and objectives.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

void ComputerHilight_Open();
void ComputerHilight_Close();

// The target positions of an objective: the first, the further one, and
// their number (0 when the objective has none).
int32_t ComputerHilight_GetEnumObjectivePos(Real64x3* first, Real64x3* further, int32_t objective);

// The type of the map computer's marker objects (undefined until they exist).
QTaskType ComputerHilight_GetQTaskType();
void ComputerHilight_SetSprite(QTask* marker, const char* sprite);
// Places the map highlight 2 m above the position.
void ComputerHilight_SetObjectivePos(QTask* highlight, const Real64x3* position);
