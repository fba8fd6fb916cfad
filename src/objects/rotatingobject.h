// Rotating object: a model spinning about its own three axes (fans, beacons,
// wheels) with spin-up and spin-down, stopped for good by a hit.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

struct SoundChannelList;

constexpr int32_t ROTATINGOBJECT_NAME_SIZE = 16;

struct RotatingObject {
    RigidDynCubeObj tRigid;
    char zRotateSound[ROTATINGOBJECT_NAME_SIZE];
    char zModel[ROTATINGOBJECT_NAME_SIZE];
    Real32x3 vDegreesPerSecond;  // configured spin speeds
    Real32x3 vAcceleration;      // degrees per second per second
    uint8_t isDestructable;
    Real32x3 vTargetSpeed;
    Real32x3 vSpeed;
    Real32x3 vAngle;  // degrees
    Real32x9 mOrientation;  // "Orientation": before the spin
    Real32x9 mSpin;
    Real64x3 vPosition;  // "Position"
    QReference* ptRotateSound;
    SoundChannelList* ptChannels;
    uint8_t isDestroyed;
    LevelExpression tOn;
};

void RotatingObject_Open();
void RotatingObject_Close();
QTaskType RotatingObject_GetQTaskType();
