// Menu item container.
#pragma once

void MenuItemQTask_Open();
void MenuItemQTask_Close();
