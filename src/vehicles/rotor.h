// Rotors: helicopter parts that lift their vehicle in proportion to its thrust
// and mass, push it round its vertical axis while it is in the air, and turn
// their spin angle. Their behaviour comes from the physics type named like
// their model. Drawing is inert on the server.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct PhysicsObjType;

constexpr int32_t ROTOR_NAME_SIZE = 16;

// The rotor's block of a physics type.
struct RotorBlock {
    uint8_t isMain;
    uint8_t isTail;
    float fTiltLimit;  // radians
    float fSpinSpeed;  // spin per tick at thrust 1
    int32_t nCopies;
    char zName[ROTOR_NAME_SIZE];
};

struct Rotor {
    RigidMagicObj tMagicObj;
    float fSpin;
    PhysicsObjType* ptType;  // named like the rotor's model, or null
};

inline Rotor* Rotor_Get(QTask* task) { return reinterpret_cast<Rotor*>(task); }

void Rotor_Open();
void Rotor_Close();
QTaskType Rotor_GetQTaskType();
// "RotorPrimitive"; -1 while closed.
int32_t Rotor_GetPrimType();

// The drawn tilt for the thrust and the climb speed along the body z axis
// (units per tick), within the block's limit; referenceKmh is real 0 of the
// owner's vehicle block.
float Rotor_GetTilt(const RotorBlock* block, float thrust, float climb, float referenceKmh);

// Handlers.
void* Rotor_CreateHandler(QTask* rotor, void* context);
void* Rotor_RunHandler(QTask* rotor);
void* Rotor_DeleteHandler(QTask* rotor);
void* Rotor_WeaponHitHandler(QTask* rotor, void* context);
void* Rotor_ParsePhysicsObjTypeHandler(QTask* rotor, void* context);
void* Rotor_GetGetPhysicsObjTypeSizeHandler(QTask* rotor, void* context);
void* Rotor_EnterHandler(QTask* rotor, void* context);
void* Rotor_PhysicsObjTypeDeleteHandler(QTask* rotor, void* context);
void* Rotor_DrawHandler(void* primitive);
