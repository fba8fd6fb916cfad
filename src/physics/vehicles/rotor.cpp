#include "physics/vehicles/rotor.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Rotor_Open() {}
void Rotor_Close() {}
