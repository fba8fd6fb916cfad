// Gear hatches: plane parts that open before the gear comes down and close
// over it once a leg reports it retracted, reporting their state to the plane.
#pragma once
#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct Real32x9;

struct HatchParameters {
    float fMaxAngle;  // degrees
};

struct Hatch {
    RigidMagicObj tMagicObj;
    HatchParameters* ptParameters;
    float fAngle;  // radians, 0 open
};

inline Hatch* Hatch_Get(QTask* task) { return reinterpret_cast<Hatch*>(task); }

void Hatch_Open();
void Hatch_Close();
QTaskType Hatch_GetQTaskType();

// The plane's orientation times the attach orientation times Rx(angle).
void Hatch_UpdateOrientation(QTask* hatch, const Real32x9* planeOrientation);

// Handlers.
void* Hatch_CreateHandler(QTask* hatch, void* context);
void* Hatch_RunHandler(QTask* hatch);
void* Hatch_DeleteHandler(QTask* hatch);
void* Hatch_ParseMagicObjParametersHandler(QTask* hatch, void* context);
void* Hatch_GetMagicObjParameterSizeHandler(QTask* hatch, void* context);
void* Hatch_UpdateTagItemsHandler(QTask* hatch, void* context);
