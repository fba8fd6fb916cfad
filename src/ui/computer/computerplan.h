// Computer pages: objectives, log and plans.
#pragma once

void ComputerPlan_Open();
void ComputerPlan_Close();
