// Computer menu items.
#pragma once

void ComputerButtonItem_Open();
void ComputerButtonItem_Close();
