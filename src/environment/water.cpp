#include "environment/water.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Water_Open() {}
void Water_Close() {}
