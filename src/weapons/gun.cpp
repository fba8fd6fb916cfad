#include "weapons/gun.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Gun_Open() {}
void Gun_Close() {}
