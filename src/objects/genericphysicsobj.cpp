#include "objects/genericphysicsobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GenericPhysicsObj_Open() {}
void GenericPhysicsObj_Close() {}
