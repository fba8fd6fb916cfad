// Microphone: the listener of the sound system. It stands where the game's
// camera stands, or where the task it is locked onto stands, and each tick
// sends "MicrophoneTrigger" to every listed sound task.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;
struct QReference;

struct SoundSysMicrophone {
    QTask tQTask;
    Real32x9 tOrientation;
    Real64x3 vPosition;  // world units
    Real64x3 vMovement;  // followed position minus the position before the last update
    World* ptWorld;  // not read by the microphone
    int32_t nInside;  // the camera-sector cell at the last camera update
    int32_t isForbidUpdates;
    const Real32x9* ptCameraOrientation;
    const Real64x3* ptCameraPosition;
    const int32_t* pnCameraSector;
    QReference* ptLockedTarget;
};

// The context of "MicrophoneTrigger"; the microphone sends flag 1.
struct MicrophoneTriggerContext {
    QTask* ptMicrophone;
    uint8_t isDefinitionFilter;
};

void Microphone_Open();
void Microphone_Close();

QTask* Microphone_New(QTask* parent, World* world, const Real64x3* cameraPosition,
                      const Real32x9* cameraOrientation, const int32_t* cameraSector);
// A target to follow, or none to follow the camera again.
void Microphone_Lock(QTask* microphone, QTask* target);
// None when unlocked or when the target has been deleted.
QTask* Microphone_GetLockedTarget(QTask* microphone);
const Real64x3* Microphone_GetPos(QTask* microphone);
int32_t Microphone_IsInside(QTask* microphone);
int32_t Microphone_GetSector(QTask* microphone);
void Microphone_ForbidUpdates(QTask* microphone, int32_t flag);
int32_t Microphone_IsForbidUpdates(QTask* microphone);
QTaskEvent Microphone_GetTriggerQTaskEvent();
QTaskType Microphone_GetQTaskType();
