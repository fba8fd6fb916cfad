// The question a physics object asks the objects its collision points hit
// ("PhysicsObjHit"). The physics layer creates the event and sets it here when
// it opens, so that objects below it (water) can answer.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct TraceLinesResult;

// The context of "PhysicsObjHit", sent to an object that a collision point of
// a physics object hit. A handler that sets nAnswer tells the physics object
// to apply no contact force for that hit.
struct PhysicsObjHitRequest {
    QTask* ptPhysicsObj;
    TraceLinesResult* ptResult;
    int32_t nAnswer;
};

// The event while the physics objects are open, else QTASK_EVENT_NULL.
void PhysicsObjHit_SetQTaskEvent(QTaskEvent event);
QTaskEvent PhysicsObjHit_GetQTaskEvent();
