#include "game/input.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Input_Open() {}
void Input_Close() {}
