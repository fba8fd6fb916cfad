// Menu screens, frames and dialog windows.
#pragma once

void MenuFrame_Open();
void MenuFrame_Close();
