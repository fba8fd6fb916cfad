#include "game/level.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Level_Open() {}
void Level_Close() {}
