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
