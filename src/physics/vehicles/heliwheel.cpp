#include "physics/vehicles/heliwheel.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HeliWheel_Open() {}
void HeliWheel_Close() {}
