// Scale tasks: animation tasks that play their command stream at a speed set
// by a scale factor, as many replay steps a tick as the accumulated scale
// holds tenths.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/animtask.h"

// Steps one tick may take, whatever the scale.
constexpr int32_t ANIMSCALETASK_MAX_STEPS = 1000;

struct AnimScaleTask {
    AnimTask tAnimTask;
    float fScale;  // neither loaded nor saved
    float fAccumulator;
};

void AnimScaleQTask_Open();
void AnimScaleQTask_Close();
QTaskType AnimScaleQTask_GetQTaskType();

void* AnimScaleQTask_CreateHandler(QTask* task, void* context);
void* AnimScaleQTask_RunHandler(QTask* task);
// The scale of the scale task bound to a level id; 0 when the id names none.
float AnimScaleQTask_GetScale(int32_t id);
// Ignored when the id names no scale task.
void AnimScaleQTask_SetScale(int32_t id, float scale);
