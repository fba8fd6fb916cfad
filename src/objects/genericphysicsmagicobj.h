// Physics props carried at a model's attach point: the magic-object
// configuration names the type, the physics model-part base makes and types
// it, and it moves and is pushed like a placed prop.
#pragma once
#include "foundation/qtask.h"

// Bullets push along the shot by the type's mass, at the point hit.
constexpr float GENERICPHYSICSMAGICOBJ_WEAPON_FORCE = 100.0f;
constexpr float GENERICPHYSICSMAGICOBJ_DAMPING_LINEAR = 0.96f;
constexpr float GENERICPHYSICSMAGICOBJ_DAMPING_ANGULAR = 0.92f;

void GenericPhysicsMagicObj_Open();
void GenericPhysicsMagicObj_Close();
QTaskType GenericPhysicsMagicObj_GetQTaskType();
// One physics step unless the part rests.
void GenericPhysicsMagicObj_Move(QTask* object);
