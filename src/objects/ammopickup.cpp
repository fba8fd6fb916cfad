#include "objects/ammopickup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AmmoPickup_Open() {}
void AmmoPickup_Close() {}
