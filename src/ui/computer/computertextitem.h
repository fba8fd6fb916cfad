// Computer menu items.
#pragma once

void ComputerTextItem_Open();
void ComputerTextItem_Close();
