#include "weapons/guncasing.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GunCasing_Open() {}
void GunCasing_Close() {}
