// Input box.
#pragma once

// InputBox_SetString, which the settings pages call.
#include "multiplayer/menulink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void InputBox_Open();
void InputBox_Close();
