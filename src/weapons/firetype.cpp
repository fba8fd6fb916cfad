#include "weapons/firetype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FireType_Open() {}
void FireType_Close() {}
