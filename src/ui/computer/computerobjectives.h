// Computer pages: objectives, log and plans.
#pragma once

void ComputerObjectives_Open();
void ComputerObjectives_Close();
