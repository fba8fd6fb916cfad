#include "weapons/aistationarygunholder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AIStationaryGunHolder_Open() {}
void AIStationaryGunHolder_Close() {}

// STAND-IN: the holder type and its mounted gun replace these: there is no
// such type, so no level task is one.
QTaskType AIStationaryGunHolder_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
WeaponHandler* AIStationaryGunHolder_GetWeaponHandler(QTask* /*holder*/) { return nullptr; }
