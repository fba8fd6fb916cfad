#include "physics/physicsobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PhysicsObj_Open() {}
void PhysicsObj_Close() {}
// STAND-IN: the physics objects create "PhysicsObjHit"; until then linking a
// handler to the null event has no effect.
QTaskEvent PhysicsObj_GetHitQTaskEvent() { return QTASK_EVENT_NULL; }
