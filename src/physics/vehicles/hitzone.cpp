#include "physics/vehicles/hitzone.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HitZone_Open() {}
void HitZone_Close() {}
