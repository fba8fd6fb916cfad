// Map computer and its menus.
#pragma once

// ComputerMenuResource and the calls the world makes.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerMenu_Open();
void ComputerMenu_Close();

void ComputerMenu_LoadComputerMenuResource();
void ComputerMenu_FreeComputerMenuResource();
