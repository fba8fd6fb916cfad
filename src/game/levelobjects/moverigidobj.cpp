#include "game/levelobjects/moverigidobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MoveRigidObj_Open() {}
void MoveRigidObj_Close() {}
