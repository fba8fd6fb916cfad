// Physics props placed in levels: barrels, crates and the like that fall,
// tumble and are pushed by bullets and explosions, with no logic of their
// own. The record is the physics object's; the parameters edit its start
// pose, start velocity, model (also its physics type's name) and flags.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "physics/physicsobj.h"

constexpr int32_t GENERICPHYSICSOBJ_PARAMETERS = 20;  // room; 6 are used
// Weapon pushes scale the shot vector; explosion pushes the type's mass.
constexpr float GENERICPHYSICSOBJ_WEAPON_FORCE = 0.2f;
constexpr float GENERICPHYSICSOBJ_EXPLOSION_FORCE = 200.0f;
constexpr float GENERICPHYSICSOBJ_DAMPING = 0.95f;

void GenericPhysicsObj_Open();
void GenericPhysicsObj_Close();
QTaskType GenericPhysicsObj_GetQTaskType();

// The create handler's set-up: a rigid object without a model in the active
// world, registered at the origin, and the default physics.
void GenericPhysicsObj_Init(QTask* object);
// A prop under the parent with the start pose, velocity (units per tick) and
// model name, its parameters applied.
QTask* GenericPhysicsObj_New(QTask* parent, const Real64x3* position, const Real32x9* orientation,
                             const Real32x3* speed, const char* model);
// One physics step unless the prop rests.
void GenericPhysicsObj_Move(QTask* object);

// Shared with the model-part variant. One step with the damping pair, the
// object's own traces passing over it.
void GenericPhysicsObj_Step(QTask* object, float linearDamping, float angularDamping);
// Frees the body and leaves the world.
void* GenericPhysicsObj_DeleteHandler(QTask* object);
// A push of massFactor × the type's mass along the direction (world axes),
// at the point (the object's axes); nothing without a type or a direction.
void GenericPhysicsObj_AddMassPush(QTask* object, const Real32x3* direction, float massFactor,
                                   const Real32x3* point);
// The explosion's push from its centre, at the object's centre.
void* GenericPhysicsObj_ExplosionHitHandler(QTask* object, void* context);
