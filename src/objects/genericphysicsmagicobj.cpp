#include "objects/genericphysicsmagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GenericPhysicsMagicObj_Open() {}
void GenericPhysicsMagicObj_Close() {}
