// Debris points: cheap flying model pieces that never collide. A container
// moves all its pieces each tick by one rule (air resistance, gravity, a
// shared decaying spin); each piece deletes itself when its life runs out.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t SIMPOINTOBJ_CONTAINER_POOL = 32;
constexpr int32_t SIMPOINTOBJ_MODEL_SIZE = 16;
// The spin keeps this much of itself every tick.
constexpr float SIMPOINTOBJ_SPIN_DECAY = 0.99f;

struct SimpointObjContainer {
    QTask tQTask;
    int32_t nLifetime;  // ticks, of each new piece
    char zModel[SIMPOINTOBJ_MODEL_SIZE];
    char zSecondModel[SIMPOINTOBJ_MODEL_SIZE];  // kept, not used
    float fAirResistance;
    float fBounceFactor;  // kept, not used
    float fGravity;  // units per tick²
    float fMass;  // scales the gravity
    Real32x3 vRotationVelocity;  // radians per tick about x, y, z
    uint8_t isSelfDestruct;
};

struct SimpointObj {
    RigidDynCubeObj tRigid;
    Real32x3 vVelocity;
    int32_t nLife;
};

inline SimpointObjContainer* SimpointObjContainer_Get(QTask* task) {
    return reinterpret_cast<SimpointObjContainer*>(task);
}
inline SimpointObj* SimpointObj_Get(QTask* task) { return reinterpret_cast<SimpointObj*>(task); }

void SimpointObj_Open();
void SimpointObj_Close();
QTaskType SimpointObj_GetQTaskType();
QTaskType SimpointObjContainer_GetQTaskType();

// A container under the level's dynamic task; null when there is none.
QTask* SimpointObjContainer_New(int32_t lifetime, const char* model, const char* secondModel, float airResistance,
                                float bounceFactor, float gravity, float mass, const Real32x3* rotationVelocity,
                                int32_t isSelfDestruct);
// A piece of the given type (SimpointObj or derived) in the container.
QTask* SimpointObjContainer_Add(QTask* container, QTaskType type, const Real64x3* position,
                                const Real32x9* orientation, const Real32x3* velocity);
void SimpointObjContainer_SetSelfDestruct(QTask* container, int32_t flag);
void* SimpointObjContainer_RunHandler(QTask* container);
