#include "weapons/weapontypeparameters.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponTypeParameters_Open() {}
void WeaponTypeParameters_Close() {}
