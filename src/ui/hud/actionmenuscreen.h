// Action menu screen.
#pragma once

// What the world asks of the screen, and the tick's action items.
#include "presentation/uilink.h"

// Installs the screen's entries of the link; closing clears them and the items.
void ActionMenuScreen_Open();
void ActionMenuScreen_Close();
