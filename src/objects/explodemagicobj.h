// Explodable magic objects: destructible parts of a larger model, made at one
// of its attach points, that sum the damage of bullets and explosions and, at
// the limit of their magic-object type, swap to a damaged model and explode.
// Their numbers belong to the type, shared by every instance; nothing is saved.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

constexpr int32_t EXPLODEMAGICOBJ_NAME_SIZE = 16;
constexpr int32_t EXPLODEMAGICOBJ_PARAMETER_SIZE = 60;

// The type's configuration block.
struct ExplodeMagicObjParameters {
    char zDamagedModel[EXPLODEMAGICOBJ_NAME_SIZE];
    float fMaxDamage;
    float fRadius;  // metres
    float fFalloff;  // metres
    float fDamage;
    float fDelay;  // seconds; read by nothing, the part explodes on the next run
    int32_t nFragments;
    int32_t nFireballs;
    char zSound[EXPLODEMAGICOBJ_NAME_SIZE];
};
static_assert(sizeof(ExplodeMagicObjParameters) == EXPLODEMAGICOBJ_PARAMETER_SIZE);

struct ExplodeMagicObj {
    RigidMagicObj tMagicObj;
    const ExplodeMagicObjParameters* ptParameters;
    float fDamage;  // accumulated
    float fMaxDamage;
    float fExplosionDamage;
    uint8_t isExploded;
};

inline ExplodeMagicObj* ExplodeMagicObj_Get(QTask* task) { return reinterpret_cast<ExplodeMagicObj*>(task); }

void ExplodeMagicObj_Open();
void ExplodeMagicObj_Close();
QTaskType ExplodeMagicObj_GetQTaskType();
