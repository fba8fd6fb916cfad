// Computer pages: objectives, log and plans.
#pragma once

void ComputerLog_Open();
void ComputerLog_Close();

void ComputerLog_ClearLog();
// Enters a status message's text into the log.
void ComputerLog_RegisterLog(const char* text);
