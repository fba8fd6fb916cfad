// Computer pages: objectives, log and plans.
#pragma once

#include <cstdint>

void ComputerPlan_Open();
void ComputerPlan_Close();

// The number of plan pictures the level defines.
int32_t ComputerPlan_GetNumberOfQTasks();
