#include "game/levelobjects/editrigidobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditRigidObj_Open() {}
void EditRigidObj_Close() {}
