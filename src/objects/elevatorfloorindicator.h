// Elevator floor indicator: a lamp or sign showing one model while a level
// expression holds and another otherwise, sounding while a second one holds.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t ELEVATORFLOORINDICATOR_NAME_SIZE = 16;

struct ElevatorFloorIndicator {
    RigidDynCubeObj tRigid;
    Real64x3 vPosition;
    Real32x9 mOrientation;
    char zOnModel[ELEVATORFLOORINDICATOR_NAME_SIZE];
    char zOffModel[ELEVATORFLOORINDICATOR_NAME_SIZE];
    char zSound[ELEVATORFLOORINDICATOR_NAME_SIZE];
    LevelExpression tOn;
    LevelExpression tSoundOn;
};

void ElevatorFloorIndicator_Open();
void ElevatorFloorIndicator_Close();
QTaskType ElevatorFloorIndicator_GetQTaskType();
