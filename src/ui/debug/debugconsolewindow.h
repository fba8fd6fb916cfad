// Debug console windows.
#pragma once

void DebugConsoleWindow_Open();
void DebugConsoleWindow_Close();
