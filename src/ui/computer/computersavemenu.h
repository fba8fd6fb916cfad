// Computer save menu and save slots.
#pragma once

void ComputerSaveMenu_Open();
void ComputerSaveMenu_Close();
