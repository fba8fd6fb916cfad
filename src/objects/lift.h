// Lift and floors: a platform that travels between the poses of its "Floor"
// children under level expressions and carries what is attached to it.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/tasklist.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr uint32_t LIFT_MAX_LIFTS = 16;
constexpr int32_t LIFT_MODEL_SIZE = 16;
constexpr int32_t LIFT_SOUND_SIZE = 32;

// The state a lift shares with joining clients (four bytes on the wire).
struct LiftData {
    uint8_t nFloor;        // the floor it stands at or left
    uint8_t nTargetFloor;  // the floor it travels to or stands at
    uint16_t nTravel;      // the travel position, scaled to 16 bits at range 1
};

struct Lift {
    RigidDynCubeObj tRigid;
    QReference* ptActiveFloor;
    Real64x3 vStartPos;
    Real64x3 vStopPos;
    Real64x3 vLastPosition;
    Real32x9 mOriginalOrientation;
    Real32x9 mStartOrientation;
    Real32x9 mStopOrientation;
    Real32x9 mLastOrientation;
    float vSpeed;  // fraction of the way per tick
    float vPos;    // 0 at the start floor, 1 at the active floor
    int32_t nInactive;
    uint8_t isMovingLastFrame, isMoving, isStart, isStop;
    int32_t nCurrentFloor;
    int32_t nFloorCache;
    uint8_t isLastCanStart;
    Real32x3 vMovement;  // this tick's displacement, the riders' parent velocity
    float vMaxSpeed;     // metres per second
    float vSpeedInertia;
    char zModel[LIFT_MODEL_SIZE];
    int32_t isSymbolsRegistered;
    LevelExpression tFloorUp, tFloorDown, tCanStart;
    char zStartSound[LIFT_SOUND_SIZE];
    char zStopSound[LIFT_SOUND_SIZE];
    char zMoveSound[LIFT_SOUND_SIZE];
    QReference* ptSound;
    int32_t nLastRunTick;
    int32_t nStartFloorQTaskID;
};

struct Floor {
    QTask tQTask;
    Real64x3 vPosition;
    Real32x9 mOrientation;
};

// How a rider moves and turns with a lift (or an elevator) this tick.
struct LiftRiderRequest {
    const Real64x3* ptPosition;  // the rider's position
    Real64x3 vDisplacement;      // out
    Real32x9 mTurn;              // out
};

QTaskType Lift_GetQTaskType();
QTaskType Floor_GetQTaskType();
// The level's lifts in creation order (none while the module is closed).
QTaskList* Lift_GetQTaskList();
// Fills the record; its travel value.
uint16_t Lift_GetLiftData(QTask* lift, LiftData* data);
void Lift_SetLiftData(QTask* lift, const LiftData* data);
// Places the lift from a received record: between its two floors.
void Lift_UpdateLiftData(QTask* lift, const LiftData* data);
void* Lift_GetUpdateOrientationHandler(QTask* lift, void* request);

// One tick of travel; whether the travel position changed.
int32_t Lift_Move(QTask* lift);
void Lift_UpdatePosition(QTask* lift);
void Lift_SetPositionToFirstFloor(QTask* lift);

// The rider displacement and turn of a body that moved from the last pose to
// the current one.
void Lift_RiderMotion(const Real64x3& position, const Real32x9& orientation, const Real64x3& lastPosition,
                      const Real32x9& lastOrientation, LiftRiderRequest* request);

void Lift_Open();
void Lift_Close();
