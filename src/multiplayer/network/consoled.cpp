#include "multiplayer/network/consoled.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Consoled_Open() {}
void Consoled_Close() {}
