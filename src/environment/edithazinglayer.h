// Haze layers placed in a level: a point, a cube level and a band of heights
// give an axis-aligned box (the cube of that level holding the point), and
// the object keeps one fog layer in step with it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t EDITHAZINGLAYER_MIN_LEVEL = 1;
constexpr int32_t EDITHAZINGLAYER_MAX_LEVEL = 30;

struct EditHazinglayer {
    QTask tQTask;
    QTask* ptHazinglayer;  // the fog layer it owns, or null
    Real64x3 vPosition;
    Real64x3 vBoxMin, vBoxMax;
    int32_t nLevel;
    float fDensity;
    double fMinZ, fMaxZ;  // relative to the position's height
};

void EditHazinglayer_Open();
void EditHazinglayer_Close();
QTaskType EditHazinglayer_GetQTaskType();
void* EditHazinglayer_GetCameraTargetInfoHandler(QTask* task, void* context);
