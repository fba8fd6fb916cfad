// The display layer (inert on the server).
#pragma once
#include <cstdint>

// Leaves the display mode at shut-down.
void Display_UnsetMode(int32_t argument);
