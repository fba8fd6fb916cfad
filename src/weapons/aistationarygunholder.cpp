#include "weapons/aistationarygunholder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIStationaryGunHolder_Open() {}
void AIStationaryGunHolder_Close() {}
