// Computer pages: objectives, log and plans.
#pragma once

#include "foundation/qtask.h"

void ComputerObjectives_Open();
void ComputerObjectives_Close();

// The page under the menu task; null while the page is not built.
QTask* ComputerObjectives_New(QTask* menu);
