// The active camera: every camera source offers its pose each logic tick with
// a priority, and the highest priority offered in the tick wins.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct QTaskList;

struct QCamera {
    Real32x9 mOrientation;
    Real64x3 vPosition;  // world units
    Real32x3 vVelocity;
    float fZoom;  // the viewport multiplies its own zoom by it
    float fDistance;  // world units; setting leaves it unchanged
    float fViewFactor;
    float fPriority;  // of the pose that won the current tick
    int32_t nTick;  // of the last priority reset
    int32_t nSetCount;  // offers since clearing, taken or not
    QTask* ptOwner;  // the setter's words, stored unchanged
    float fTime;  // time of day in hours, read by the sky and the lights
    int32_t nExtra;  // passed on to the first-person listeners
};

constexpr float QCAMERA_NO_PRIORITY = -1.0f;
constexpr float QCAMERA_DEFAULT_DISTANCE = 409.6f;  // 0.1 m
constexpr uint32_t QCAMERA_FIRST_PERSON_LIST_SIZE = 256;

// Creates the event "FirstPerson" and the first-person list.
void QCamera_Open();
void QCamera_Close();
QTaskEvent QCamera_GetFirstPersonQTaskEvent();
QTaskList* QCamera_GetFirstPersonQTaskList();

void QCamera_Clear(QCamera* camera);
void QCamera_Init(QCamera* camera);
// Takes the pose unless a higher priority was offered earlier in this tick;
// no velocity stores zero. A taken pose sends "FirstPerson" to the
// first-person list with a copy of the extra word.
void QCamera_Set(QCamera* camera, const Real64x3* position, const Real32x3* velocity, const Real32x9* orientation,
                 float zoom, float viewFactor, float priority, QTask* owner, float time, int32_t extra);

// The logic tick counter the camera reads (the flow's by default; null
// restores it).
using QCamera_TickFn = int32_t (*)();
void QCamera_SetTickFn(QCamera_TickFn fn);
