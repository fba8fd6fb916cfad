// Computer pages: objectives, log and plans.
#pragma once

void ComputerLog_Open();
void ComputerLog_Close();

void ComputerLog_ClearLog();
