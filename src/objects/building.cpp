#include "objects/building.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Building_Open() {}
void Building_Close() {}
