#include "physics/vehicles/rudder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Rudder_Open() {}
void Rudder_Close() {}
