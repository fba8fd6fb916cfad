// List box.
#pragma once

// ListBox_AddItem, which the settings pages call.
#include "multiplayer/menulink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void ListBox_Open();
void ListBox_Close();
