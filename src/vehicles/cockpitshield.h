// The canopy: a plane part that swings open and shut with the plane's canopy
// state, easing towards its target without ever snapping onto it.
#pragma once
#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct Real32x9;

struct CockpitShieldParameters {
    float fMaxAngle;  // degrees
};

struct CockpitShield {
    RigidMagicObj tMagicObj;
    CockpitShieldParameters* ptParameters;
    float fAngle;  // radians, 0 shut
};

inline CockpitShield* CockpitShield_Get(QTask* task) { return reinterpret_cast<CockpitShield*>(task); }

void CockpitShield_Open();
void CockpitShield_Close();
QTaskType CockpitShield_GetQTaskType();

// The plane's orientation times the attach orientation times Rx(angle).
void CockpitShield_UpdateOrientation(QTask* shield, const Real32x9* planeOrientation);

// Handlers.
void* CockpitShield_CreateHandler(QTask* shield, void* context);
void* CockpitShield_RunHandler(QTask* shield);
void* CockpitShield_DeleteHandler(QTask* shield);
void* CockpitShield_ParseMagicObjParametersHandler(QTask* shield, void* context);
void* CockpitShield_GetMagicObjParameterSizeHandler(QTask* shield, void* context);
void* CockpitShield_UpdateTagItemsHandler(QTask* shield, void* context);
