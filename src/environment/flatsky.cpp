#include "environment/flatsky.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FlatSky_Open() {}
void FlatSky_Close() {}
