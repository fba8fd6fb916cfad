// Ladder.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void Ladder_Open();
void Ladder_Close();

// The ladder of that index in the ladder list; null outside it.
QTask* Ladder_GetLadder(int32_t index);
