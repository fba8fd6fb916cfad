#include "weapons/weapontypeanim.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponTypeAnim_Open() {}
void WeaponTypeAnim_Close() {}
