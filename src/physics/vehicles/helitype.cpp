#include "physics/vehicles/helitype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HeliType_Open() {}
void HeliType_Close() {}
