// Helicopters: vehicles replaying recorded flights. Five animation channels
// (three turn rates, thrust, pilot animation) are smoothed into point forces;
// rotors add lift and torque, spring wheels carry the body, and the physics
// object integrates. The helicopter also slides its door, watches for humans
// while allowed, plays its rotor sound and, once destroyed, explodes.
#pragma once
#include <cstdint>

#include "ai/aidetection.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "vehicles/vehicle.h"

struct QReference;
struct SoundChannelList;

constexpr int32_t HELI_CHANNELS = 5;
constexpr int32_t HELI_SOUND_CHANNELS = 2;
constexpr int32_t HELI_KEYFRAME_SIZE = 112;
constexpr int32_t HELI_MODEL_SIZE = 16;
constexpr int32_t HELI_MAX_WHEELS = 4;
// Ticks from the first explosion to the helicopter's deletion.
constexpr int32_t HELI_EXPLOSION_TICKS = 30;
// Wheel traces start this far above the wheel.
constexpr float HELI_WHEEL_PROBE = 8192.0f;

// Controls of the vehicle record as the helicopter uses them.
enum HeliControl : int32_t { HELI_THRUST = 0, HELI_ALPHA = 1, HELI_BETA = 2, HELI_GAMMA = 3 };

struct Heli {
    Vehicle tVehicle;
    SoundChannelList* ptChannels;
    QReference* ptSound;
    uint8_t isDestroyed;
    uint8_t isCanFire;
    int32_t nExplosionCountdown;  // -1 until it explodes
    LevelExpression tOpenDoor;
    LevelExpression tCanFire;
    LevelExpression tPlaySound;
    AIDetectionEye tEye;
    AIDetection tDetection;
    float fViewConeAlpha;  // degrees
    float fViewConeGamma;
    float fViewConeLength;  // metres
};

inline Heli* Heli_Get(QTask* task) { return reinterpret_cast<Heli*>(task); }

void Heli_Open();
void Heli_Close();
QTaskType Heli_GetQTaskType();

void Heli_Init(QTask* heli);
// The first HeliDoor among the attached objects, or null.
QTask* Heli_FindHeliDoor(QTask* heli);
void Heli_RemoveSounds(QTask* heli);
// The flight step of one replay tick.
void Heli_Move(QTask* heli);
// Spring forces of the first four wheels; sets the contact count.
void Heli_AddWheelForces(QTask* heli);

// Handlers.
void* Heli_CreateHandler(QTask* heli, void* context);
void* Heli_RunHandler(QTask* heli);
void* Heli_DeleteHandler(QTask* heli);
void* Heli_GetParameterListHandler(QTask* heli, void* context);
void* Heli_UpdateInternalDataHandler(QTask* heli, void* context);
void* Heli_SoundUpdateParameterListHandler(QTask* heli, void* context);
void* Heli_WeaponHitHandler(QTask* heli, void* context);
void* Heli_ExplosionHitHandler(QTask* heli, void* context);
void* Heli_UpdateAnimDataHandler(QTask* heli, void* context);
void* Heli_GetChannelDescriptionHandler(QTask* heli, void* context);
void* Heli_GetKeyframeSizeHandler(QTask* heli, void* context);
void* Heli_ReadChannelsHandler(QTask* heli, void* context);
void* Heli_RestoreKeyframeHandler(QTask* heli, void* context);
void* Heli_SaveKeyframeHandler(QTask* heli, void* context);
void* Heli_ParsePhysicsObjTypeHandler(QTask* heli, void* context);
void* Heli_GetGetPhysicsObjTypeSizeHandler(QTask* heli, void* context);
void* Heli_RemoveHandler(QTask* heli, void* context);
void* Heli_AILineOfSightHandler(QTask* heli, void* context);
void* Heli_ComputerMapFollowQTaskEventHandler(QTask* heli, void* context);
void* Heli_GetAIDetectionHandler(QTask* heli, void* context);
