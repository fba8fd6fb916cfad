#include "game/levelobjects/editrigidobjattachedtobone.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditRigidObjAttachedToBone_Open() {}
void EditRigidObjAttachedToBone_Close() {}
