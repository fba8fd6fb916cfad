// Controls menu.
#pragma once

void ControlsMenu_Open();
void ControlsMenu_Close();
