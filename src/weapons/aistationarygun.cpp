#include "weapons/aistationarygun.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIStationaryGun_Open() {}
void AIStationaryGun_Close() {}
