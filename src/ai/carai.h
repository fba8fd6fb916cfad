// Car driver AI: an animated driver placed as the child of a car. Each tick it
// follows the commands of a patrol path, or chases the human its car has
// detected, plans the way over a navigation graph and hands the car its
// thrust, steering and brake. It can be shot out of its seat.
#pragma once
#include <cstdint>

#include "ai/aigraphastar.h"
#include "ai/patrolpath.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "objects/editboneobj.h"
#include "humans/humandamage.h"

struct QReference;
struct ParameterList;

constexpr int32_t CARAI_NAME_SIZE = 32;
// Ticks of combat left after the target was last seen.
constexpr int32_t CARAI_COMBAT_TICKS = 600;
// Speeds in km/h.
constexpr float CARAI_CHASE_SPEED = 15.0f;
constexpr float CARAI_MIN_SPEED = 5.0f;
// World units per tick to km/h: 30 × 3.6 / 4096.
constexpr float CARAI_UNITS_PER_TICK_TO_KMH = 0.0263671875f;

struct CarAI {
    EditBoneObj tEditBoneObj;
    int32_t nGraphID;  // "Graph ID": level task id of the AIGraph; -1 none
    int32_t nRouteID;  // "Route ID": patrol path id; -1 none
    QReference* ptGraph;  // weak: the graph of the graph id, exactly an AIGraph
    PatrolPathWalker tWalker;
    QTask* ptCar;  // the parent when it is a car; set after loading
    int32_t nTime;  // ticks driven
    uint8_t isDead;  // "%s.isDead"
    uint8_t isDriving;
    uint8_t isSymbolsRegistered;
    uint8_t isRouteStarted;
    char zAIType[CARAI_NAME_SIZE];  // "AI Type": a script integer expression
    char zDrivingAnimation[CARAI_NAME_SIZE];
    char zIdleAnimation[CARAI_NAME_SIZE];
    char zDeathAnimation[CARAI_NAME_SIZE];
    LevelExpression tDriving;  // "Driving expression": drive while non-zero
    float fThrust;  // 0..1
    float fSteering;  // -1..1
    float fBrake;  // 0 or 1
    float fWantedSpeed;  // km/h
    int32_t nTargetNode;  // graph node driven to; -1 none
    float fSpeedLimit;  // km/h, 0 = stop
    float fBrakeHold;  // non-zero: brake whatever the speed
    QReference* ptTargetHuman;  // weak: the human chased in combat
    int32_t nCombatCountdown;
    int32_t nDelayCounter;  // ticks on the current DELAY command
    float fSetSpeed;  // the last SETSPEED
    AIGraphAStarSearch tSearch;
    int32_t nPathIndex;  // route entry now driven to
    int32_t nStartNode;  // -1 none
    int32_t nEdgeNode0;  // the route segment being driven; -1 none
    int32_t nEdgeNode1;
    int32_t nDestNode;
    HumanDamage tDamage;  // the driver's body
    uint8_t isCombat;  // this tick's combat answer, which chooses the on-node test
};

inline CarAI* CarAI_Get(QTask* task) { return reinterpret_cast<CarAI*>(task); }

void CarAI_Open();
void CarAI_Close();
QTaskType CarAI_GetQTaskType();
ParameterList* CarAI_GetParameterList();
ParameterList* CarAI_GetSerializeParameterList();

// The tick and its parts.
void* CarAI_RunHandler(QTask* driver);
int32_t CarAI_IsCombat(QTask* driver);
// A missing node is never reached. In combat: within 3 m; otherwise strictly
// within ±3 m ahead and ±8 m aside in the car's frame.
int32_t CarAI_IsOnNode(QTask* driver, int32_t node);
// 1 when a route to the goal is held or found; 0 leaves the route fields as
// they were.
int32_t CarAI_MakePath(QTask* driver, int32_t goal);
// The position of the route node now driven to, moving on along the route
// once the car is on it; the given position without a route.
void CarAI_GetPosFromPath(QTask* driver, const Real64x3* carPosition, Real64x3* out);
void CarAI_UpdateAIStatePatrol(QTask* driver);
void CarAI_UpdateAIStateCombat(QTask* driver);
float CarAI_FindWantedSpeedPatrol(QTask* driver);
float CarAI_FindWantedSpeedCombat(QTask* driver);
// Thrust and brake from the wanted speed.
void CarAI_FindWantedThrust(QTask* driver);
// Hands the controls to the car; time 0 places the car anew.
void CarAI_UpdateCar(QTask* driver, int32_t time);
void CarAI_GetCarPos(QTask* driver, Real64x3* out);
int32_t CarAI_IsPatrolCommand(int32_t command);
int32_t CarAI_IsStopCommand(int32_t command);

// Handlers.
void* CarAI_CreateHandler(QTask* driver, void* context);
void* CarAI_DeleteHandler(QTask* driver);
void* CarAI_UpdateInternalDataHandler(QTask* driver, void* context);
void* CarAI_UpdateInternalDataAfterLoadHandler(QTask* driver);
void* CarAI_WeaponHitHandler(QTask* driver, void* hit);
void* CarAI_WeaponCollisionEvaluateHandler(QTask* driver, void* filter);
void* CarAI_RegisterScriptSymbolsHandler(QTask* driver);
void* CarAI_RemoveScriptSymbolsHandler(QTask* driver);
void* CarAI_SerializeHandler(QTask* driver, void* writer);
void* CarAI_DeSerializeHandler(QTask* driver, void* reader);
