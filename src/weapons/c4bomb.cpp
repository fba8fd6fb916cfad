#include "weapons/c4bomb.h"

// STAND-IN: the module's registrations replace these empty bodies.
void C4Bomb_Open() {}
void C4Bomb_Close() {}
