// Lift and floors.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/tasklist.h"

// The state a lift shares with joining clients.
struct LiftData {
    uint8_t nFloor;  // the floor it stands at or left
    uint8_t nTargetFloor;
    uint16_t nTravel;  // the travel value, scaled to 16 bits at range 1
};

// STAND-IN: the lift's record; the lift type's own record replaces it. Only
// what the session settings read and set is kept.
struct Lift {
    QTask tQTask;
    uint8_t nFloor;
    uint8_t nTargetFloor;
    float fTravel;  // -1 to 1
};

QTaskType Lift_GetQTaskType();
// The level's lifts in creation order (none while the module is closed).
QTaskList* Lift_GetQTaskList();
// Fills the record; its travel value.
uint16_t Lift_GetLiftData(QTask* lift, LiftData* data);
void Lift_SetLiftData(QTask* lift, const LiftData* data);

void Lift_Open();
void Lift_Close();
