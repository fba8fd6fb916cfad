// Computer pages: objectives, log and plans.
#pragma once

#include "foundation/qtask.h"

void ComputerLog_Open();
void ComputerLog_Close();

void ComputerLog_ClearLog();
// Enters a status message's text into the log.
void ComputerLog_RegisterLog(const char* text);

// The page under the menu task; null while the page is not built.
QTask* ComputerLog_New(QTask* menu);
