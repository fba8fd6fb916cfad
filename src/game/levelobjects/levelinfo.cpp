#include "game/levelobjects/levelinfo.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LevelInfo_Open() {}
void LevelInfo_Close() {}
