#include "objects/ladder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Ladder_Open() {}
void Ladder_Close() {}

// STAND-IN: the ladder list replaces this: no ladder is known.
QTask* Ladder_GetLadder(int32_t /*index*/) { return nullptr; }
