// Landing-gear legs: plane parts that swing between extended (angle 0) and
// retracted (their maximum angle) once the gear hatches have opened, and
// report their state to the plane. The plane's gear springs trace from each
// leg's magic vertex 0.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct Real32x9;

struct GearParameters {
    float fMaxAngle;  // degrees
    uint8_t isSteering;
    float fFrictionX;  // kept; nothing reads the three
    float fFrictionY;
    float fBounce;
};

struct Gear {
    RigidMagicObj tMagicObj;
    GearParameters* ptParameters;
    float fAngle;  // radians, 0 extended
};

inline Gear* Gear_Get(QTask* task) { return reinterpret_cast<Gear*>(task); }

void Gear_Open();
void Gear_Close();
QTaskType Gear_GetQTaskType();

// The leg's orientation: the plane's orientation times its attach orientation
// times its own swing (and steering) rotation.
void Gear_UpdateOrientation(QTask* gear, const Real32x9* planeOrientation);

// Handlers.
void* Gear_CreateHandler(QTask* gear, void* context);
void* Gear_RunHandler(QTask* gear);
void* Gear_DeleteHandler(QTask* gear);
void* Gear_ParseMagicObjParametersHandler(QTask* gear, void* context);
void* Gear_GetMagicObjParameterSizeHandler(QTask* gear, void* context);
void* Gear_UpdateTagItemsHandler(QTask* gear, void* context);
