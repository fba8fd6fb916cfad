// Wheel parts: the shown wheels of a vehicle. On a car a part is bound to one
// wheel entry of the car type: it rides on that entry's collision point at
// the suspension's shown compression, turns with the steering and spins with
// the ground speed; on any other vehicle it spins with the thrust.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct PhysicsObjType;

constexpr int32_t WHEEL_DAMAGE_MODEL_SIZE = 16;

// The wheel's part of a physics type.
struct WheelTypeBlock {
    char zDamageModel[WHEEL_DAMAGE_MODEL_SIZE];
    float fRadius;  // units
    float fSinkDepth;  // units
};

struct Wheel {
    RigidMagicObj tMagicObj;
    float fSpinRate;  // radians per tick
    float fDamage;
    float fSpinAngle;
    float fSteering;  // radians
    int32_t nIndex;  // the car's wheel entry; -1 on other vehicles
    PhysicsObjType* ptType;
    uint8_t isDeleteRequest;
};

inline Wheel* Wheel_Get(QTask* task) { return reinterpret_cast<Wheel*>(task); }

void Wheel_Open();
void Wheel_Close();
QTaskType Wheel_GetQTaskType();

// Gives the wheel its type's damage model; a missing model is fatal.
void Wheel_SetDamageModel(QTask* wheel);
// Moves a damaged wheel's collision point by step toward depth below its
// magic vertex (less the wheel drop).
void Wheel_MoveCollPoint(QTask* car, int32_t point, float step, float depth);

void* Wheel_CreateHandler(QTask* wheel, void* context);
void* Wheel_DeleteHandler(QTask* wheel);
void* Wheel_RunHandler(QTask* wheel);
void* Wheel_UpdateAttachmentHandler(QTask* wheel);
void* Wheel_WeaponHitHandler(QTask* wheel, void* context);
void* Wheel_ExplosionHitHandler(QTask* wheel, void* context);
void* Wheel_PhysicsObjTypeDeleteHandler(QTask* wheel, void* context);
void* Wheel_AILineOfSightHandler(QTask* wheel, void* context);
