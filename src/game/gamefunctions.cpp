#include "game/gamefunctions.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GameFunctions_Open() {}
void GameFunctions_Close() {}
