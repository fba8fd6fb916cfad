#include "objects/placeexplosivetba.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PlaceExplosiveTBA_Open() {}
void PlaceExplosiveTBA_Close() {}
