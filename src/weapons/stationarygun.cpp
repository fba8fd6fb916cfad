#include "weapons/stationarygun.h"

// STAND-IN: the module's registrations replace these empty bodies.
void StationaryGun_Open() {}
void StationaryGun_Close() {}
