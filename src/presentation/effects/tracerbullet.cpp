#include "presentation/effects/tracerbullet.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Tracerbullet_Open() {}
void Tracerbullet_Close() {}
