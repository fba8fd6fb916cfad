#include "multiplayer/network/ase.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ASE_Open() {}
void ASE_Close() {}
