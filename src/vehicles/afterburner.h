// Afterburners: engine flames on any vehicle that grow with its thrust above
// 0.81 and flicker from a random state every new afterburner restarts. On
// the server nothing of them is drawn.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

struct Afterburner {
    RigidMagicObj tMagicObj;
    float fIntensity;  // 0..1
};

inline Afterburner* Afterburner_Get(QTask* task) { return reinterpret_cast<Afterburner*>(task); }

void Afterburner_Open();
void Afterburner_Close();
QTaskType Afterburner_GetQTaskType();
// "AfterburnerPrimitive"; -1 while closed.
int32_t Afterburner_GetPrimType();

// The intensity the thrust aims at: 0 up to 0.81, 1 at 1.25.
float Afterburner_GetTargetIntensity(float thrust);

// Handlers.
void* Afterburner_CreateHandler(QTask* afterburner, void* context);
void* Afterburner_RunHandler(QTask* afterburner);
void* Afterburner_DeleteHandler(QTask* afterburner);
void* Afterburner_EnterHandler(QTask* afterburner, void* context);
// The part has no parameter block: both answer nothing and are not linked.
void* Afterburner_ParseMagicObjParametersHandler(QTask* afterburner, void* context);
void* Afterburner_GetMagicObjParameterSizeHandler(QTask* afterburner, void* context);
void* Afterburner_DrawHandler(void* primitive);
