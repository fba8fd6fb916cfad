#include "weapons/grenade.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Grenade_Open() {}
void Grenade_Close() {}
