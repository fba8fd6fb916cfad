// Elevator: a platform riding a track whose waypoints are its floors, moved
// by level expressions toward a wanted floor.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t ELEVATOR_WANTED_FLOORS = 10;
constexpr int32_t ELEVATOR_MODEL_SIZE = 16;
constexpr int32_t ELEVATOR_SOUND_SIZE = 32;

struct Elevator {
    RigidDynCubeObj tRigid;
    Real64x3 vPosition;  // "Position": on the track, rewritten on every move
    Real64x3 vLastPosition;
    Real32x9 mOrientation;  // "Orientation": relative to the track's frame
    Real32x9 mLastOrientation;
    char zModel[ELEVATOR_MODEL_SIZE];
    int32_t nSplineObjQTaskID;  // -1: none
    float vDistance;  // world units along the track
    float vStartDistance;  // "Pos"
    uint8_t isLinear;
    uint8_t isForceOrientation;
    float vSpeed;  // metres per second
    float vMaxSpeed;
    float vSpeedInertia;
    int32_t nWantedFloor;
    double vFloor;  // 2.5: halfway between floors 2 and 3
    double vLastFloor;
    uint8_t aisWantedFloor[ELEVATOR_WANTED_FLOORS];
    int32_t nInactive;
    uint8_t isSymbolsRegistered;
    LevelExpression atWantedFloor[ELEVATOR_WANTED_FLOORS];
    LevelExpression tFloorUp, tFloorDown, tCanStart;
    uint8_t isLastUp, isLastDown;
    uint8_t isMoving, isStart, isStop;
    char zStartSound[ELEVATOR_SOUND_SIZE];
    char zStopSound[ELEVATOR_SOUND_SIZE];
    char zMoveSound[ELEVATOR_SOUND_SIZE];
    QReference* ptMoveSound;
    uint8_t isLastCanStart;
    int32_t nLastRunTick;
};

void Elevator_Open();
void Elevator_Close();
QTaskType Elevator_GetQTaskType();

void Elevator_UpdatePosition(QTask* elevator);
void Elevator_Move(QTask* elevator);
void Elevator_UpdateChildPosition(QTask* elevator);
// Context: a LiftRiderRequest (objects/lift.h).
void* Elevator_GetUpdateOrientationHandler(QTask* elevator, void* request);
