#include "physics/physicsobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PhysicsObj_Open() {}
void PhysicsObj_Close() {}
