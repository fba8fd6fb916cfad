#include "game/levelobjects/leveltimer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LevelTimer_Open() {}
void LevelTimer_Close() {}
