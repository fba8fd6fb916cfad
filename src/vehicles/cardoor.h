// Car doors: hinged model parts that swing toward their maximum angle while
// the car holds them open and back to 0 when closed. Settings come from the
// magic-object definition or from tag items of its configuration.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

constexpr int32_t CARDOOR_AXIS_X = 0;
constexpr int32_t CARDOOR_AXIS_Y = 1;
constexpr int32_t CARDOOR_AXIS_Z = 2;

struct CarDoorParameters {
    int32_t eAxis;
    float fSpeed;  // radians per tick
    float fMaxAngle;  // radians
};

struct CarDoor {
    RigidMagicObj tMagicObj;
    const CarDoorParameters* ptParameters;
    float fAngle;  // radians
    uint8_t isOpen;
};

inline CarDoor* CarDoor_Get(QTask* task) { return reinterpret_cast<CarDoor*>(task); }

void CarDoor_Open();
void CarDoor_Close();
QTaskType CarDoor_GetQTaskType();
void CarDoor_SetOpen(QTask* door, int32_t open);

void* CarDoor_CreateHandler(QTask* door, void* context);
void* CarDoor_DeleteHandler(QTask* door);
void* CarDoor_RunHandler(QTask* door);
void* CarDoor_WeaponHitHandler(QTask* door, void* context);
void* CarDoor_ParseMagicObjParametersHandler(QTask* door, void* context);
void* CarDoor_GetMagicObjParameterSizeHandler(QTask* door, void* context);
void* CarDoor_AILineOfSightHandler(QTask* door, void* context);
void* CarDoor_UpdateTagItemsHandler(QTask* door, void* context);
