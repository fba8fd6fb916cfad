#include "weapons/proximitymine.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ProximityMine_Open() {}
void ProximityMine_Close() {}
