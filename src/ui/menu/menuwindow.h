// Menu window base.
#pragma once

void MenuWindow_Open();
void MenuWindow_Close();
