#include "physics/vehicles/cockpitshield.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CockpitShield_Open() {}
void CockpitShield_Close() {}
