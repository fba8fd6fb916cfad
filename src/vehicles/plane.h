// Planes: fixed-wing vehicles replaying recorded flights. Ten animation
// channels (three turn commands, thrust and six switches) become engine
// thrust along the body y axis, deflected ailerons, brake and catapult
// forces and springy gear legs; the physics object integrates. The gear
// legs, hatches and canopy are parts that follow the plane's switches.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "vehicles/vehicle.h"

struct QReference;
struct SoundChannelList;
struct VehicleTypeBlock;

constexpr int32_t PLANE_CHANNELS = 10;
constexpr int32_t PLANE_SOUND_CHANNELS = 2;
constexpr int32_t PLANE_KEYFRAME_SIZE = 116;
constexpr int32_t PLANE_MODEL_SIZE = 16;
constexpr int32_t PLANE_MAX_GEARS = 4;
// Gear traces start this far above a leg's contact vertex and end on it.
constexpr float PLANE_GEAR_PROBE = 8192.0f;
// The fixed spring length of every leg.
constexpr float PLANE_GEAR_SPRING = 614.4f;
// The catapult pushes with this many times the weight.
constexpr float PLANE_CATAPULT_FACTOR = 145.5f;

// Controls of the vehicle record as the plane uses them.
enum PlaneControl : int32_t { PLANE_THRUST = 0, PLANE_ALPHA = 1, PLANE_BETA = 2, PLANE_GAMMA = 3 };

// Channel indices.
enum PlaneChannel : int32_t {
    PLANE_CHANNEL_ALPHA = 0,
    PLANE_CHANNEL_BETA = 1,
    PLANE_CHANNEL_GAMMA = 2,
    PLANE_CHANNEL_THRUST = 3,
    PLANE_CHANNEL_FIRE = 4,
    PLANE_CHANNEL_COCKPIT = 5,
    PLANE_CHANNEL_GEAR = 6,
    PLANE_CHANNEL_BREAK = 7,
    PLANE_CHANNEL_CATAPULT = 8,
    PLANE_CHANNEL_FORCE_Z = 9,
};

// Gear and hatch statuses the parts write.
constexpr int8_t PLANE_STATUS_MOVING = -1;
constexpr int8_t PLANE_STATUS_CLOSED = 0;  // legs retracted, hatches shut
constexpr int8_t PLANE_STATUS_OPEN = 1;    // legs extended, hatches open

struct Plane {
    Vehicle tVehicle;
    Wing atWing[VEHICLE_MAX_WINGS];  // working copy with deflected ailerons
    SoundChannelList* ptChannels;
    uint8_t isCanopyOpen;
    uint8_t isGearDown;
    uint8_t isCatapult;
    uint8_t isForceZ;  // recorded switch; nothing acts on it
    uint8_t isStartCanopy;  // "Canopy"
    uint8_t isStartGear;  // "Gear"
    int8_t nGearStatus;
    int8_t nHatchStatus;
    QReference* ptSound;
    LevelExpression tPlaySound;
};

inline Plane* Plane_Get(QTask* task) { return reinterpret_cast<Plane*>(task); }

void Plane_Open();
void Plane_Close();
QTaskType Plane_GetQTaskType();
// The task as a plane, or null when it is none.
Plane* Plane_GetPlane(QTask* task);

void Plane_Init(QTask* plane);
// Switches and statuses from the start values; the wings when typed.
void Plane_InitParameters(QTask* plane);
// The type's wings into the plane, ailerons 3 and 4 derived from wing 2 and
// written back into the type block.
void Plane_InitWings(QTask* plane);
void Plane_RemoveSounds(QTask* plane);
// The flight step of one replay tick.
void Plane_Move(QTask* plane);
// Spring forces of the first four gear legs.
void Plane_AddWheelForces(QTask* plane);
// The speed factor: the speed over the top speed (km/h), within 0..1; a top
// speed of 0 gives 0.
float Plane_GetSpeedFactor(float speed, float topSpeedKmh);

// Handlers.
void* Plane_CreateHandler(QTask* plane, void* context);
void* Plane_RunHandler(QTask* plane);
void* Plane_DeleteHandler(QTask* plane);
void* Plane_GetParameterListHandler(QTask* plane, void* context);
void* Plane_UpdateInternalDataHandler(QTask* plane, void* context);
void* Plane_SoundUpdateParameterListHandler(QTask* plane, void* context);
void* Plane_UpdateAnimDataHandler(QTask* plane, void* context);
void* Plane_GetChannelDescriptionHandler(QTask* plane, void* context);
void* Plane_GetKeyframeSizeHandler(QTask* plane, void* context);
void* Plane_ReadChannelsHandler(QTask* plane, void* context);
void* Plane_RestoreKeyframeHandler(QTask* plane, void* context);
void* Plane_SaveKeyframeHandler(QTask* plane, void* context);
void* Plane_GetGetPhysicsObjTypeSizeHandler(QTask* plane, void* context);
