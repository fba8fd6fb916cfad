#include "physics/vehicles/afterburner.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Afterburner_Open() {}
void Afterburner_Close() {}
