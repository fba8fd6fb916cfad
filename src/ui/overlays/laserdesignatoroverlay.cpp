#include "ui/overlays/laserdesignatoroverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LaserDesignatorOverlay_Open() {}
void LaserDesignatorOverlay_Close() {}
