// Menu manager: states, screen stack and focus.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
// The in-game menu calls the player and the network modes make.
#include "presentation/uilink.h"

// Installs the menu system's entries of the links (and the join menus' view in
// the server browser); closing restores the neutral ones.
void MenuManager_Open();
void MenuManager_Close();

QTask* MenuManager_New(QTask* screen, const char* menuScript, int32_t a, int32_t b, int32_t c);
void MenuManager_PushScreen(int32_t screenID, int32_t mode, int32_t flag);
