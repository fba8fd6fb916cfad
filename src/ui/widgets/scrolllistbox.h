// Scroll list box.
#pragma once
#include <cstdint>

// ScrollListBox_AddItemEx, which the server list pages call.
#include "multiplayer/menulink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void ScrollListBox_Open();
void ScrollListBox_Close();

void ScrollListBox_AddItem(const char* text, int32_t key);
