#include "physics/vehicles/cartype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CarType_Open() {}
void CarType_Close() {}
