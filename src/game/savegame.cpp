#include "game/savegame.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SaveGame_Open() {}
void SaveGame_Close() {}
