// Computer pages: objectives, log and plans.
#pragma once

void ComputerPlanMenu_Open();
void ComputerPlanMenu_Close();
