// Map computer and its menus.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void Computer_Open();
void Computer_Close();
// Whether the map page is available (1 at start); the player's input task
// writes it every tick.
void Computer_SetEnabled(int32_t flag);
int32_t Computer_GetEnabled();
// The map computer while it is up, else null.
QTask* Computer_GetComputerQTask();
// The page the map computer opens on (1 map, 2 objectives, 3 log, 4 HQ).
void Computer_SetStartupMode(int32_t page);
// The map computer of the player, opened and closed.
void Computer_New(QTask* player);
void Computer_Delete();
