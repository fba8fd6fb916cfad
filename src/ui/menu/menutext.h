// Menu texts, buttons and the cursor.
#pragma once

// MenuText_SetText, which the shop and the settings pages call.
#include "multiplayer/menulink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void MenuText_Open();
void MenuText_Close();
