#include "game/levelobjects/rundelayed.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RunDelayed_Open() {}
void RunDelayed_Close() {}
