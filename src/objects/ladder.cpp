#include "objects/ladder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Ladder_Open() {}
void Ladder_Close() {}
