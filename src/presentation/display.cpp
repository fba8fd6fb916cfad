#include "presentation/display.h"

// STAND-IN: the display layer replaces this; no mode is ever set on the server.
void Display_UnsetMode(int32_t) {}
