#include "physics/vehicles/car.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Car_Open() {}
void Car_Close() {}
