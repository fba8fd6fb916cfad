// Physics objects.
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

void PhysicsObj_Open();
void PhysicsObj_Close();
QTaskEvent PhysicsObj_GetHitQTaskEvent();
