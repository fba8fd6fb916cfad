// Status screen.
#pragma once
#include "foundation/qtask.h"

void StatusScreen_Open();
void StatusScreen_Close();

QTask* StatusScreen_GetStatusScreen();

// Adds a line with a colour class to the message list, or to the critical list.
void StatusScreen_ShowMessage(const char* text, int32_t colour);
void StatusScreen_ShowCritical(const char* text, int32_t colour);
