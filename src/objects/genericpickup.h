// Generic pickup: a level object of any model that the local player picks up
// by walking to it; it leaves the world and sets the flag that level scripts
// read as "<name>.isPickedUp".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t GENERICPICKUP_MODEL_SIZE = 16;
constexpr float GENERICPICKUP_ABOVE_REACH = 4096.0f;
constexpr float GENERICPICKUP_BELOW_REACH = 6144.0f;

struct GenericPickup {
    RigidDynCubeObj tRigid;  // registered as a room interior
    Real64x3 vPosition;  // "Position"
    char zModel[GENERICPICKUP_MODEL_SIZE];  // "Model"
    uint8_t isSymbolsRegistered;
    uint8_t isPickedUp;
};

inline GenericPickup* GenericPickup_Get(QTask* task) { return reinterpret_cast<GenericPickup*>(task); }

void GenericPickup_Open();
void GenericPickup_Close();
QTaskType GenericPickup_GetQTaskType();
// Into the pickup list, the world and its room; nothing when in the world already.
void GenericPickup_Register(QTask* object);
// Out of its room, the world and the pickup list, and its children out of
// the world; nothing when it is not in the world.
void GenericPickup_Unregister(QTask* object);
