#include "physics/physicsmagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PhysicsMagicObj_Open() {}
void PhysicsMagicObj_Close() {}
