#include "environment/flatwater.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FlatWater_Open() {}
void FlatWater_Close() {}
