// Computer save menu and save slots.
#pragma once

#include "foundation/qtask.h"

void ComputerSaveMenu_Open();
void ComputerSaveMenu_Close();

// The page under the menu task; null while the page is not built.
QTask* ComputerSaveMenu_New(QTask* menu);
