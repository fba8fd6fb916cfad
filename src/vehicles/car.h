// Cars: wheeled and tracked ground vehicles that replay recorded channels or
// follow their driver AI. Each "UpdateAnimData" runs one movement step of
// sprung wheels with drive and friction; the run carries the level logic
// (engine sound, doors, gun detection) and the timed explosion of a
// destroyed car that leaves a wreck.
#pragma once
#include <cstdint>

#include "ai/aidetection.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "vehicles/vehicle.h"

struct SoundChannelList;

constexpr int32_t CAR_MAX_WHEELS = 16;
constexpr int32_t CAR_MAX_EXPLOSION_VERTICES = 10;
constexpr int32_t CAR_CHANNELS = 5;
constexpr int32_t CAR_SOUND_CHANNELS = 3;
// The vehicle keyframe, a word 0, the brake flag, a 0 and two bytes unwritten.
constexpr int32_t CAR_KEYFRAME_SIZE = 116;
constexpr int32_t CAR_ENGINE_SOUND_SIZE = 32;
constexpr int32_t CAR_WRECK_MODEL_SIZE = 16;
// Wheel collision points from this value down name display-only wheels at
// point CAR_DISPLAY_POINT_BASE - value.
constexpr int32_t CAR_DISPLAY_POINT_BASE = -10;
// The trace group mask a restarted recording gives the car.
constexpr int32_t CAR_RESTART_TRACE_MASK = static_cast<int32_t>(0x98000000u);

struct CarTypeWheel {
    uint8_t isSteering;
    uint8_t isDriven;
    float fMaxSteering;  // degrees
    int32_t nCollPoint;  // -1 none; CAR_DISPLAY_POINT_BASE or less: display only
    float fTravel;  // units
    float fSpringShare;  // of the type's weight at full compression
};

// The car's part of its physics type, after the vehicle block.
struct CarTypeBlock {
    VehicleTypeBlock tVehicle;
    int32_t nWheels;
    CarTypeWheel atWheel[CAR_MAX_WHEELS];
    float fWheelDrop;  // units
    uint8_t isRigidWheels;
    uint8_t isCrawler;
    char zEngineSound[CAR_ENGINE_SOUND_SIZE];
    int32_t nExplosionVertices;
    int32_t anExplosionVertex[CAR_MAX_EXPLOSION_VERTICES];
    char zWreckModel[CAR_WRECK_MODEL_SIZE];
};

struct CarWheelState {
    uint8_t isEnabled;
    uint8_t isOnGround;
    Real32x3 vGroundNormal;  // world frame, unit
    Real32x3 vContactPoint;  // body frame
};

// The mounted gun's settings, in the order the gun reads them.
struct CarGunParameters {
    char zBarrelModel[16];
    float fMaxAlpha;  // degrees
    float fMinAlpha;
    float fMaxGamma;
    int32_t nAmmo;
    float fAlphaSpeed;  // degrees per second
    float fGammaSpeed;
    char zRotationSound[16];
    char zWeaponID[32];
    float fBetaSpeed;
    float fAccuracy;
};

struct Car {
    Vehicle tVehicle;
    QReference* ptEngineSound;
    SoundChannelList* ptChannels;
    int32_t nWheels;  // spring wheels
    int32_t nSteeringWheels;
    int32_t nDrivenWheels;
    CarWheelState atWheel[CAR_MAX_WHEELS];
    uint8_t isDestroyed;
    uint8_t isCanFire;
    int32_t nExplosionCountdown;  // -1 until the explosion starts
    int32_t nLastRunTick;
    LevelExpression tOpenDoor;
    LevelExpression tCanFire;
    LevelExpression tPlaySound;
    AIDetectionEye tEye;
    AIDetection tDetection;  // what the mounted gun sees
    uint8_t isDetecting;  // the detector is set up
    float fViewConeAlpha;  // degrees
    float fViewConeGamma;
    float fViewConeLength;  // metres
    uint8_t isMovedByAnimation;
    int32_t nLastHit;
    QReference* ptWreck;
    uint8_t isSymbolsRegistered;
    int8_t isExploded;
    CarGunParameters tGun;
    // The index the next wheel part takes; reset before the parts are made.
    int32_t nNextWheelPart;
    // The shooter of the last weapon hit, for the driver; cleared with last hit.
    QTask* ptLastAttacker;
};

inline Car* Car_Get(QTask* task) { return reinterpret_cast<Car*>(task); }

void Car_Open();
void Car_Close();
QTaskType Car_GetQTaskType();
bool Car_IsCar(const QTask* task);
// The car type of the car's physics type; null without one.
const CarTypeBlock* Car_GetCarType(QTask* car);

// The first mounted gun of the car's parts; null when none.
QTask* Car_GetStationaryGunQTask(QTask* car);
// World position of the model's magic vertex 8 and the car's orientation.
void Car_GetActivatePosAndOrientation(QTask* car, Real64x3* position, Real32x9* orientation);

// The recorded attacker the car's driver turns on: the shooter of a weapon hit
// since the car's last run.
QTask* Car_GetLastAttacker(const QTask* car);
void Car_SetLastAttacker(QTask* car, QTask* shooter);

// The movement step and its parts.
void Car_Move(QTask* car);
void Car_AddSpringForces(QTask* car);
void Car_SetWheelCount(QTask* car);
void Car_AdjustWheelCollPoints(QTask* car);
void Wheel_AddForces(QTask* car, int32_t wheel, int32_t point);
void Wheel_AddFriction(Physics* physics, const Real32x9* orientation, const Real32x3* contact,
                       const Real32x3* normal, float steering, float lateral, float longitudinal);
float Wheel_GetCrawlerSpeedScale(QTask* car, int32_t point);

// Handlers.
void* Car_CreateHandler(QTask* car, void* context);
void* Car_DeleteHandler(QTask* car);
void* Car_RunHandler(QTask* car);
void* Car_UpdateInternalDataHandler(QTask* car, void* context);
void* Car_UpdateAnimDataHandler(QTask* car, void* context);
void* Car_ExplosionHitHandler(QTask* car, void* context);
void* Car_WeaponHitHandler(QTask* car, void* context);
void* Car_ReadChannelsHandler(QTask* car, void* context);
void* Car_SaveKeyframeHandler(QTask* car, void* context);
void* Car_RestoreKeyframeHandler(QTask* car, void* context);
void* Car_GetChannelDescriptionHandler(QTask* car, void* context);
void* Car_GetKeyframeSizeHandler(QTask* car, void* context);
void* Car_AILineOfSightHandler(QTask* car, void* context);
void* Car_HitZoneDestroyedHandler(QTask* car, void* context);
void* Car_ComputerMapFollowQTaskEventHandler(QTask* car, void* context);
void* Car_GetAIDetectionHandler(QTask* car, void* context);
void* Car_GetGunParametersHandler(QTask* car, void* context);
void* Car_WeaponCollisionEvaluateHandler(QTask* car, void* context);
void* Car_RegisterHandler(QTask* car, void* context);
void* Car_RemoveHandler(QTask* car, void* context);
void* Car_DeSerializeHandler(QTask* car, void* context);
void* Car_RegisterScriptSymbolsHandler(QTask* car);
void* Car_RemoveScriptSymbolsHandler(QTask* car);
