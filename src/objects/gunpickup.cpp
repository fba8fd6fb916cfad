#include "objects/gunpickup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GunPickup_Open() {}
void GunPickup_Close() {}
