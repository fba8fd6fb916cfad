// Computer level objects: highlights, limit and objectives.
#pragma once

// The highlight calls the world makes.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerHilight_Open();
void ComputerHilight_Close();
// The marker's objective position, or null.
const Real64x3* ComputerHilight_GetObjectivePos(QTask* marker);
