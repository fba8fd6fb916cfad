// Rotating attachments: a level task under a model object that keeps one of
// the model's attached sub-models turning about its own axes, with speeds a
// script running under it can ramp to new targets.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "script/symbol.h"

constexpr int32_t ROTATEATTACHMENT_MODEL_SIZE = 16;
constexpr int32_t ROTATEATTACHMENT_AXES = 3;  // alpha, beta, gamma
// The largest speed offered for editing: pi/4 as a float, radians per tick.
constexpr double ROTATEATTACHMENT_MAX_SPEED = static_cast<double>(REAL32_PI_QUARTER);
constexpr int32_t ROTATEATTACHMENT_MAX_INSTANCE = 10;

struct RotateAttachment {
    QTask tQTask;
    QReference* ptAttachment;  // the turning sub-model (a magic object), or null
    QReference* ptModel;       // the rigid model carrying it, or null
    float afStep[ROTATEATTACHMENT_AXES];     // change of speed per tick while ramping
    float afTarget[ROTATEATTACHMENT_AXES];   // "AlphaRotationSpeed", ...: radians per tick
    float afCurrent[ROTATEATTACHMENT_AXES];
    int32_t nInstance;  // "Attachment model instance": which of several of that model, 0 the first
    char zModel[ROTATEATTACHMENT_MODEL_SIZE];  // "Attachment model"
};

void RotateAttachment_Open();
void RotateAttachment_Close();
QTaskType RotateAttachment_GetQTaskType();

// Handlers, linked at open.
void* RotateAttachment_CreateHandler(QTask* task, void* context);
void* RotateAttachment_DeleteHandler(QTask* task);
void* RotateAttachment_RunHandler(QTask* task);
void* RotateAttachment_UpdateInternalDataHandler(QTask* task, void* context);
void* RotateAttachment_GetParameterListHandler(QTask* task, void* context);

// "RotateAttachment_SetTargetSpeed" (axis, ticks, speed): only from a script
// run under a RotateAttachment and only with exactly three arguments.
ScriptValue RotateAttachment_SetRotationSpeedTarget(ScriptContext context, ScriptArgs* args);
