#include "physics/vehicles/wheel.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Wheel_Open() {}
void Wheel_Close() {}
