// Idle parking: counts how long an object has had nothing to do and, after ten
// idle calls in a row, tells it to deactivate. The parent it came from is kept
// so that it can be moved back when it is busy again.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// Idle calls that are tolerated before the object is told to deactivate.
constexpr int32_t IDLE_CALLS_BEFORE_DEACTIVATE = 10;

// Embedded in its owner; needs no deletion.
struct Idle {
    int32_t isParked;
    QTask* ptHomeParent;  // the parent to return to
    int32_t nIdleCount;
};

void Idle_Open();
void Idle_Close();
QTaskEvent Idle_GetDeactivateQTaskEvent();
QTaskEvent Idle_GetActivateQTaskEvent();

void Idle_Init(Idle* idle, QTask* task);
// One more idle call; returns 1 when it sent "Deactivate" to the task.
int32_t Idle_Deactivate(Idle* idle, QTask* task);
// The task is busy again; returns 1 when it moved a parked task back home.
int32_t Idle_Activate(Idle* idle, QTask* task);
void Idle_ChangeOriginalParent(Idle* idle, QTask* parent);
