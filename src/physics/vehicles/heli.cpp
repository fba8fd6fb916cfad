#include "physics/vehicles/heli.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Heli_Open() {}
void Heli_Close() {}
