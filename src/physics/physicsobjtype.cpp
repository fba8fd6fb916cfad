#include "physics/physicsobjtype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PhysicsObjType_Open() {}
void PhysicsObjType_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void PhysicsObjType_Delete() {}
void PhysicsObjType_ParseConfigDirectory(const char* /*directory*/) {}
