#include "game/inputport.h"

// STAND-IN: the module's registrations replace these empty bodies.
void InputPort_Open() {}
void InputPort_Close() {}
