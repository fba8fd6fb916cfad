// Menu screens, frames and dialog windows.
#pragma once

void MenuScreen_Open();
void MenuScreen_Close();
