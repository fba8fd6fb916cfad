// Vehicle base: the abstract physics object beneath cars, helicopters, planes,
// trains and missiles. It adds the parts made at the model's attach points,
// control values smoothed toward targets, the keyframe block through which
// recorded paths are replayed, the vehicle block of the physics type and the
// area criterion "CRITERIA_VEHICLE". Derived types link their own create, run
// and delete and call Create, Init, Run and Delete.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "physics/physicsobj.h"

struct AreaCriteriaCount;
struct QTaskList;
struct ScriptArgs;

constexpr int32_t VEHICLE_CONTROLS = 4;
constexpr int32_t VEHICLE_MAX_WINGS = 8;
constexpr int32_t VEHICLE_TYPE_VALUES = 10;
// Velocity 3 floats, position 3 doubles, orientation 9 floats and its counter,
// 4 control values and 4 targets.
constexpr int32_t VEHICLE_KEYFRAME_SIZE = 108;
// Arguments a vehicle block reads besides 7 per wing: 10 values, the wing
// count, the length and two angles.
constexpr int32_t VEHICLE_TYPE_FIXED_ARGS = 14;
constexpr int32_t VEHICLE_WING_ARGS = 7;

struct Vehicle {
    PhysicsObj tPhysicsObj;
    float afControl[VEHICLE_CONTROLS];
    float afTarget[VEHICLE_CONTROLS];
    float fOriginalThrust;
    uint8_t isBrake;
};

// The vehicle part of a physics type's own block; derived types append theirs.
struct VehicleTypeBlock {
    float afValue[VEHICLE_TYPE_VALUES];
    int32_t nWings;
    Wing atWing[VEHICLE_MAX_WINGS];
    float fLength;  // units
    float fHalfAngle1;  // radians
    float fHalfAngle2;
};
static_assert(sizeof(VehicleTypeBlock) == 280, "the vehicle block is 280 bytes");

// The context of "TraceHitZone".
struct VehicleTraceHitZoneRequest {
    void* ptTraceRequest;  // a TraceLinesRequest
    void* ptWeaponHit;
};

inline Vehicle* Vehicle_Get(QTask* task) { return reinterpret_cast<Vehicle*>(task); }

void Vehicle_Open();
void Vehicle_Close();
QTaskType Vehicle_GetQTaskType();
QTaskEvent Vehicle_GetHitZoneDestroyedQTaskEvent();
QTaskEvent Vehicle_GetTraceHitZoneQTaskEvent();

void Vehicle_Create(QTask* vehicle);
void Vehicle_Init(QTask* vehicle);
void Vehicle_Run(QTask* vehicle);
void Vehicle_Delete(QTask* vehicle);
void Vehicle_CreateAttachObjects(QTask* vehicle);
void Vehicle_DeleteAttachObjects(QTask* vehicle);

// The game-wide list of at most 16 vehicles; null: none. The list set here,
// else the game functions' vehicle list.
void Vehicle_SetQTaskList(QTaskList* list);
QTaskList* Vehicle_GetQTaskList();

// "CRITERIA_VEHICLE": counts the listed vehicles inside the area.
void Vehicle_AeraActivateCB(AreaCriteriaCount* count);

// Friction of one collision point in contact, steered by the angle about the
// body's z axis, added as a point force; nothing for a point out of contact.
void Vehicle_AddCollPointFriction(QTask* vehicle, int32_t slot, float steering, float load, float factor);

// Handlers, linked by the type and called by derived types.
void* Vehicle_SaveKeyframeHandler(QTask* vehicle, void* context);
void* Vehicle_RestoreKeyframeHandler(QTask* vehicle, void* context);
void* Vehicle_ParsePhysicsObjTypeHandler(QTask* vehicle, void* context);
void* Vehicle_RegisterHandler(QTask* vehicle, void* context);
void* Vehicle_RemoveHandler(QTask* vehicle, void* context);
void* Vehicle_AttachHandler(QTask* vehicle, void* context);
void* Vehicle_GetCameraTargetInfoHandler(QTask* vehicle, void* context);

// Sends a part's event on to its owner when the owner's type answers it.
void Vehicle_PassToOwner(QTask* owner, QTaskEvent event, void* context);
// A part's answer to the detection line of sight: it blocks unless it or its
// owner looks, or it is the target.
void Vehicle_PartLineOfSight(QTask* part, QTask* owner, void* context);
