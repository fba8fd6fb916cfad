// Helicopter doors: sliding parts whose opening offset moves toward their
// travel distance while their helicopter keeps them open, and back to 0
// otherwise.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct ParameterEnumList;

constexpr int32_t HELIDOOR_AXIS_X = 0;
constexpr int32_t HELIDOOR_AXIS_Y = 1;
constexpr int32_t HELIDOOR_AXIS_Z = 2;

struct HeliDoorParameters {
    int32_t eAxis;
    float fSpeed;  // units per tick
    float fDistance;  // units
};

struct HeliDoor {
    RigidMagicObj tMagicObj;
    HeliDoorParameters* ptParameters;
    float fOffset;  // 0 closed
    uint8_t isOpen;
};

inline HeliDoor* HeliDoor_Get(QTask* task) { return reinterpret_cast<HeliDoor*>(task); }

void HeliDoor_Open();
void HeliDoor_Close();
QTaskType HeliDoor_GetQTaskType();
ParameterEnumList* HeliDoor_GetAxisEnumList();

// Kept in 8 bits: 256 reads as closed.
void HeliDoor_SetOpen(QTask* door, int32_t value);

// Handlers.
void* HeliDoor_CreateHandler(QTask* door, void* context);
void* HeliDoor_RunHandler(QTask* door);
void* HeliDoor_DeleteHandler(QTask* door);
void* HeliDoor_WeaponHitHandler(QTask* door, void* context);
void* HeliDoor_ParseMagicObjParametersHandler(QTask* door, void* context);
void* HeliDoor_GetMagicObjParameterSizeHandler(QTask* door, void* context);
void* HeliDoor_AILineOfSightHandler(QTask* door, void* context);
void* HeliDoor_UpdateTagItemsHandler(QTask* door, void* context);
