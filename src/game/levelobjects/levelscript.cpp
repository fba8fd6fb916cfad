#include "game/levelobjects/levelscript.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LevelScript_Open() {}
void LevelScript_Close() {}
