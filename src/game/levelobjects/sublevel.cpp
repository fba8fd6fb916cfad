#include "game/levelobjects/sublevel.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SubLevel_Open() {}
void SubLevel_Close() {}
