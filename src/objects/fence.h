// Fences: straight fences a human climbs over, along their own X axis between
// magic vertices 0 and 1. A level expression can electrify one: it then hums,
// cannot be climbed and hurts every human that comes close.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t FENCE_NAME_SIZE = 16;
constexpr double FENCE_DAMAGE_REACH = 2457.6;  // 0.6 m beyond its ends and either side
constexpr double FENCE_DAMAGE_BELOW = 4096.0;
constexpr double FENCE_DAMAGE_ABOVE = 12288.0;
constexpr char FENCE_HUM_SOUND[] = "elfence_loop";

struct Fence {
    RigidDynCubeObj tRigid;
    Real64x3 vPosition;  // "Position"
    float fGamma;  // "Gamma": heading in radians
    char zModel[FENCE_NAME_SIZE];  // "Model"
    uint8_t isElectric;
    uint8_t isClimbable;  // "Climbable"
    LevelExpression tElectric;  // "Electric Expression"
    QReference* ptHumArea;  // the ambient area child while electric
};

inline Fence* Fence_Get(QTask* task) { return reinterpret_cast<Fence*>(task); }

void Fence_Open();
void Fence_Close();
QTaskType Fence_GetQTaskType();

// The seconds a climb over any fence takes.
float Fence_GetActivateTime();
// The hum area of an electric fence; null otherwise.
QTask* Fence_GetHumArea(QTask* fence);
// Linked by no type.
void* Fence_ActivateDisplayHandler(QTask* task, void* context);

void* Fence_CreateHandler(QTask* task, void* context);
void* Fence_RunHandler(QTask* task);
void* Fence_DeleteHandler(QTask* task);
void* Fence_GetParameterListHandler(QTask* task, void* context);
void* Fence_UpdateInternalDataHandler(QTask* task, void* context);
void* Fence_NotifyHandler(QTask* task, void* context);
void* Fence_EvaluateActivateHandler(QTask* task, void* context);
void* Fence_GetActivateHandler(QTask* task, void* context);
void* Fence_ActivateHandler(QTask* task, void* context);
void* Fence_UpdateAttachmentHandler(QTask* task);
