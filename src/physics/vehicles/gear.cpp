#include "physics/vehicles/gear.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Gear_Open() {}
void Gear_Close() {}
