#include "physics/vehicles/plane.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Plane_Open() {}
void Plane_Close() {}
