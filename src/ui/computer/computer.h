// Map computer and its menus.
#pragma once
#include <cstdint>

// The map computer calls the player makes.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void Computer_Open();
void Computer_Close();
// Whether the map page is available (1 at start), as the player's input task
// last wrote it.
int32_t Computer_GetEnabled();
