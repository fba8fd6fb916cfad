#include "game/levelobjects/conditionalsound.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ConditionalSound_Open() {}
void ConditionalSound_Close() {}
