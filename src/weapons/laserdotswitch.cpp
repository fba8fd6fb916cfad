#include "weapons/laserdotswitch.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LaserDotSwitch_Open() {}
void LaserDotSwitch_Close() {}
