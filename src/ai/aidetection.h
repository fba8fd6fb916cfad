// Visual detection engine.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// The argument of the detection line-of-sight filter: an object leaves its
// answer in the first byte, 1 when it blocks the sight, 0 when it does not.
struct AIDetectionLineOfSightFilter {
    uint8_t isBlocking;
    QTask* ptOwner;  // the object the detector belongs to
    QTask* ptLooker;
    QTask* ptTarget;
};

void AIDetection_Open();
void AIDetection_Close();
QTaskEvent AIDetection_GetLineOfSightQTaskEvent();

#include "foundation/real.h"

// What a detectable object tells the detection engine about itself.
struct AIDetectionInfo {
    uint32_t bTypeMask;
    Real64x3 vEye;
    Real64x3 vCentre;
    Real64x3 vFeet;
    int32_t eTeam;
    uint8_t isAlive;
    uint8_t isActive;
};
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent();
