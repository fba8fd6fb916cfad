// Flat-sky keyframes: the five dome colours at a time of day.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"

struct FlatSky;

struct FlatSkyKeyframe {
    QTask tQTask;
    Real32x3 vTop, vMiddle2, vMiddle1, vBottom2, vBottom1;
    float fTime;  // hours
};

void FlatSkyKeyframe_Open();
void FlatSkyKeyframe_Close();
QTaskType FlatSkyKeyframe_GetQTaskType();

// Interpolates the sky's keyframes at time t into the five colours; without
// keyframes nothing changes.
void FlatSkyKeyframe_ApplyTime(const FlatSky* sky, float t, Real32x3* top, Real32x3* middle2, Real32x3* middle1,
                               Real32x3* bottom2, Real32x3* bottom1);
// The time of the keyframe being edited, or null when none is.
const float* FlatSkyKeyframe_GetRequestedTime();
// Records (context non-null) or clears the keyframe's time as the requested time.
void* FlatSkyKeyframe_ToggleEditHandler(QTask* task, void* context);
