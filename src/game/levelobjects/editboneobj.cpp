#include "game/levelobjects/editboneobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditBoneObj_Open() {}
void EditBoneObj_Close() {}
