#include "weapons/laserdot.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LaserDot_Open() {}
void LaserDot_Close() {}
