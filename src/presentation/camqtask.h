// Camera tasks: "CamTask", the base of the keyframed cameras, whose record the
// derived types embed first.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// The pose every camera task keeps, and the free camera too.
struct CamQTaskPose {
    Real32x9 mOrientation;
    Real64x3 vPosition;  // world units
    int32_t anReserved0[3];
    float fViewTangent;
    int32_t anReserved1[8];
};

struct CamQTask {
    QTask tQTask;
    CamQTaskPose tPose;
    int32_t isOn;  // the demo camera sets its camera only while this is nonzero
};

void CamQTask_Open();
void CamQTask_Close();
QTaskType CamQTask_GetQTaskType();
