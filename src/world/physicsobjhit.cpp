/*
 * Holds the PhysicsObjHit event in one module variable, which the two accessors below set and
 * read.
 */
#include "world/physicsobjhit.h"

namespace {
QTaskEvent PhysicsObjHit_eQTaskEvent = QTASK_EVENT_NULL;
}  // namespace

void PhysicsObjHit_SetQTaskEvent(QTaskEvent event) { PhysicsObjHit_eQTaskEvent = event; }
QTaskEvent PhysicsObjHit_GetQTaskEvent() { return PhysicsObjHit_eQTaskEvent; }
