#include "physics/vehicles/vehicletype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void VehicleType_Open() {}
void VehicleType_Close() {}
