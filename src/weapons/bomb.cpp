#include "weapons/bomb.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Bomb_Open() {}
void Bomb_Close() {}
