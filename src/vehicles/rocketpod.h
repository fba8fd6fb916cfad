// Rocket pods: helicopter parts that fire a missile at each human their
// owner's detector sees in full, in front of the pod within its aiming cone
// and in a clear line of sight, once their countdown has run out.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

// Half-width of the aiming cone, radians.
constexpr float ROCKETPOD_CONE = 1.3f;
constexpr char ROCKETPOD_MISSILE_MODEL[] = "700_10_1";
// How far ahead of the pod along its y axis a missile starts: 0.5 m.
constexpr float ROCKETPOD_LAUNCH_OFFSET = 2048.0f;
// The longest fire delay, seconds.
constexpr int32_t ROCKETPOD_MAX_DELAY = 3600;

struct RocketPodParameters {
    int32_t nFireDelay;  // ticks
};

struct RocketPod {
    RigidMagicObj tMagicObj;
    RocketPodParameters* ptSettings;
    int32_t nCountdown;  // ticks
};

inline RocketPod* RocketPod_Get(QTask* task) { return reinterpret_cast<RocketPod*>(task); }

void RocketPod_Open();
void RocketPod_Close();
QTaskType RocketPod_GetQTaskType();

// Handlers.
void* RocketPod_CreateHandler(QTask* pod, void* context);
void* RocketPod_RunHandler(QTask* pod);
void* RocketPod_DeleteHandler(QTask* pod);
void* RocketPod_WeaponHitHandler(QTask* pod, void* context);
void* RocketPod_ParseMagicObjParametersHandler(QTask* pod, void* context);
void* RocketPod_GetMagicObjParameterSizeHandler(QTask* pod, void* context);
void* RocketPod_AILineOfSightHandler(QTask* pod, void* context);
void* RocketPod_UpdateTagItemsHandler(QTask* pod, void* context);
