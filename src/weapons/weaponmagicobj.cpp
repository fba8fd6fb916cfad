#include "weapons/weaponmagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponMagicObj_Open() {}
void WeaponMagicObj_Close() {}
