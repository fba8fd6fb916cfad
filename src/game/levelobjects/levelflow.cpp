#include "game/levelobjects/levelflow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LevelFlow_Open() {}
void LevelFlow_Close() {}
