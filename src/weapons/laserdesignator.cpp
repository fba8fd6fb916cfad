#include "weapons/laserdesignator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LaserDesignator_Open() {}
void LaserDesignator_Close() {}
