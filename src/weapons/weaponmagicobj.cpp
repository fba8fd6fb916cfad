#include "weapons/weaponmagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponMagicObj_Open() {}
void WeaponMagicObj_Close() {}

// STAND-IN: the weapon object type replaces this: no weapon objects exist yet.
QTaskType WeaponMagicObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
