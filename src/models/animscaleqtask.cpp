#include "models/animscaleqtask.h"

#include <cmath>

#include "foundation/pc_real.h"
#include "level/level.h"

namespace {

QTaskType AnimScaleQTask_eQTaskType = QTASK_TYPE_UNDEFINED;

// A step is a tenth of the scale, as a 32-bit real.
constexpr float kStep = 0.1f;

AnimScaleTask* AsScale(QTask* task) { return reinterpret_cast<AnimScaleTask*>(task); }

AnimScaleTask* ScaleTaskOf(int32_t id) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(id);
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, AnimScaleQTask_eQTaskType)) return nullptr;
    return AsScale(task);
}

}  // namespace

void* AnimScaleQTask_CreateHandler(QTask* task, void* context) {
    AnimQTask_CreateHandler(task, context);
    AnimScaleTask* s = AsScale(task);
    s->fScale = 1.0f;
    s->fAccumulator = 0.0f;
    return nullptr;
}

namespace {

// The whole tenths of the accumulated scale, taken out of the accumulator.
int32_t CountSteps(AnimScaleTask* s) {
    // Counted to nearest: a scale of 0.25 takes 2, 3, 2, 3 steps (toward
    // zero the remainders drift to 2, 2, 3, 2, 3).
    const Real_NearestRoundingScope nearest;
    s->fAccumulator += std::isfinite(s->fScale) ? s->fScale : 0.0f;
    int32_t count = 0;
    while (s->fAccumulator >= kStep) {
        if (count == ANIMSCALETASK_MAX_STEPS) {
            // What the cap leaves over is dropped, not carried into later ticks.
            s->fAccumulator = 0.0f;
            break;
        }
        s->fAccumulator -= kStep;
        ++count;
    }
    return count;
}

}  // namespace

void* AnimScaleQTask_RunHandler(QTask* task) {
    AnimQTask_EvaluateRunExpression(task);
    AnimScaleTask* s = AsScale(task);
    if (!s->tAnimTask.isRun) return nullptr;
    const int32_t count = CountSteps(s);
    const int32_t tick = static_cast<int32_t>(static_cast<uint32_t>(s->tAnimTask.nTick) + static_cast<uint32_t>(count));
    AnimQTask_SetIdealTime(task, tick);
    return nullptr;
}

float AnimScaleQTask_GetScale(int32_t id) {
    const AnimScaleTask* s = ScaleTaskOf(id);
    return s ? s->fScale : 0.0f;
}

void AnimScaleQTask_SetScale(int32_t id, float scale) {
    if (AnimScaleTask* s = ScaleTaskOf(id)) s->fScale = scale;
}

QTaskType AnimScaleQTask_GetQTaskType() { return AnimScaleQTask_eQTaskType; }

void AnimScaleQTask_Open() {
    const QTaskType type = AnimScaleQTask_eQTaskType =
        QTask_NewQTaskType("AnimScaleTask", sizeof(AnimScaleTask), AnimQTask_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimScaleQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AnimScaleQTask_RunHandler);
}

void AnimScaleQTask_Close() {
    if (AnimScaleQTask_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(AnimScaleQTask_eQTaskType);
    AnimScaleQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
}
