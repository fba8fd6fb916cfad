// Computer pages: objectives, log and plans.
#pragma once

#include "foundation/qtask.h"

void ComputerPlanMenu_Open();
void ComputerPlanMenu_Close();

// The page under the menu task; null while the page is not built.
QTask* ComputerPlanMenu_New(QTask* menu);
