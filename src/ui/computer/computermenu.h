// Map computer and its menus.
#pragma once

void ComputerMenu_Open();
void ComputerMenu_Close();

void ComputerMenu_LoadComputerMenuResource();
void ComputerMenu_FreeComputerMenuResource();

// The bomb-target sprite named by the map computer's resource.
const char* ComputerMenu_GetBombTargetSprite();
