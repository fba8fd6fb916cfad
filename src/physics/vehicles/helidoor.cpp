#include "physics/vehicles/helidoor.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HeliDoor_Open() {}
void HeliDoor_Close() {}
