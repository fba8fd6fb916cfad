// Slot selector and slot categories.
#pragma once

// The category calls the network modes make.
#include "multiplayer/menulink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void SlotSelector_Open();
void SlotSelector_Close();
