#include "physics/vehicles/cardoor.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CarDoor_Open() {}
void CarDoor_Close() {}
