#include "physics/vehicles/hatch.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Hatch_Open() {}
void Hatch_Close() {}
