#include "physics/vehicles/deathzone.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DeathZone_Open() {}
void DeathZone_Close() {}
