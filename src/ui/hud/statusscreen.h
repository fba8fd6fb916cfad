// Status screen.
#pragma once
#include "foundation/qtask.h"

void StatusScreen_Open();
void StatusScreen_Close();

QTask* StatusScreen_GetStatusScreen();
