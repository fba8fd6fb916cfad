/*
 * Drives a point light through a keyframe table, one logic tick per run. FlashQTask_New creates
 * the light in key 0's colour and radius and sets isAdvance, so the first run calls StartSegment.
 * StartSegment fixes per-tick colour and radius steps toward the next key. Later runs add those
 * steps until the segment's tick count is used up, then start the next segment. After the last
 * key, the run handler rewinds to key 0 if that key's duration is -1, or otherwise deletes the
 * task. The delete handler then removes the light.
 */
#include "presentation/flashqtask.h"

#include "presentation/dyncubelight.h"

namespace {

QTaskType FlashQTask_eQTaskType = QTASK_TYPE_UNDEFINED;

// Sends the current colour, the stored position and the radius to the light. The position stored
// by FlashQTask_SetPos reaches the light only here.
void UpdateLight(FlashTask* f) {
    PointlightDynCubeObj* light = reinterpret_cast<PointlightDynCubeObj*>(f->ptLight);
    if (!light) return;
    light->vColour = f->vColour;
    DynCubeLight_SetPointlightPosAndRadius(f->ptWorld, f->ptLight, &f->vPosition, f->fRadius);
}

// Starts the segment from key n to key n + 1.
void StartSegment(FlashTask* f) {
    const FlashKeyframe& from = f->ptKeys[f->nNextKey];
    const FlashKeyframe& to = f->ptKeys[f->nNextKey + 1];
    // A segment of no ticks has no steps: its run would divide by zero.
    const float d = from.nDuration > 0 ? static_cast<float>(from.nDuration) : 0.0f;
    if (d > 0.0f) {
        // Example: red 0 to 1 over 4 ticks gives a step of 0.25. The start sets red 0, and the
        // next four runs give 0.25, 0.5, 0.75 and 1.
        f->vColourStep = {(to.fRed - from.fRed) / d, (to.fGreen - from.fGreen) / d, (to.fBlue - from.fBlue) / d};
        f->fRadiusStep = (to.fRadius - from.fRadius) / d;
    } else {
        f->vColourStep = {0.0f, 0.0f, 0.0f};
        f->fRadiusStep = 0.0f;
    }
    f->vColour = f->vColourSum = {from.fRed, from.fGreen, from.fBlue};
    f->fRadius = from.fRadius;
    // nNextKey now names the target key, so the run handler reads this segment's tick count from
    // key nNextKey - 1.
    ++f->nNextKey;
    f->nTick = 0;
    f->isAdvance = 0;
}

}  // namespace

void* FlashQTask_RunHandler(QTask* task) {
    FlashTask* f = FlashQTask_Get(task);
    // Steps while the running segment has ticks left. A fresh flash or a rewound table skips this
    // branch because isAdvance is set.
    if (!f->isAdvance && f->nNextKey > 0 && f->nTick < f->ptKeys[f->nNextKey - 1].nDuration) {
        f->vColourSum.x += f->vColourStep.x;
        f->vColourSum.y += f->vColourStep.y;
        f->vColourSum.z += f->vColourStep.z;
        f->vColour = f->vColourSum;
        f->fRadius += f->fRadiusStep;
        ++f->nTick;
        UpdateLight(f);
    } else if (f->nNextKey < f->nKeys - 1) {
        StartSegment(f);
        UpdateLight(f);
    } else if (f->ptKeys[f->nNextKey].nDuration == -1) {
        // The light keeps its last colour and radius for this tick.
        f->nNextKey = 0;
        f->nTick = 0;
        f->isAdvance = 1;
    } else {
        // The task's delete handler frees the light.
        QTask_Delete(f->ptSelf);
    }
    return nullptr;
}

void* FlashQTask_DeleteHandler(QTask* task) {
    FlashTask* f = FlashQTask_Get(task);
    if (f->ptLight) DynCubeLight_DeletePointlight(f->ptWorld, f->ptLight);
    // Cleared so that any later UpdateLight call returns early.
    f->ptLight = nullptr;
    return nullptr;
}

QTask* FlashQTask_New(QTask* parent, World* world, const Real64x3* position, const FlashKeyframe* keys,
                      int32_t count) {
    QTask* task = QTask_NewFn(parent, FlashQTask_eQTaskType, nullptr);
    FlashTask* f = FlashQTask_Get(task);
    f->ptSelf = task;
    f->ptWorld = world;
    f->vPosition = *position;
    f->ptKeys = keys;
    f->nKeys = count;
    f->nNextKey = 0;
    f->nTick = 0;
    // Makes the first run start the segment from key 0 to key 1 instead of stepping.
    f->isAdvance = 1;
    f->vColour = f->vColourSum = {keys[0].fRed, keys[0].fGreen, keys[0].fBlue};
    f->fRadius = keys[0].fRadius;
    f->ptLight = DynCubeLight_NewPointlight(world, position, &f->vColour, keys[0].fRadius);
    return task;
}

void FlashQTask_SetPos(QTask* flash, const Real64x3* position) { FlashQTask_Get(flash)->vPosition = *position; }

void FlashQTask_Open() {
    const QTaskType t = FlashQTask_eQTaskType =
        QTask_NewQTaskType("FlashTask", sizeof(FlashTask), QTask_GetBaseQTaskType(), FLASHQTASK_POOL);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, FlashQTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, FlashQTask_RunHandler);
}

void FlashQTask_Close() {
    // Resetting the type makes a second close do nothing.
    if (FlashQTask_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(FlashQTask_eQTaskType);
    FlashQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType FlashQTask_GetQTaskType() { return FlashQTask_eQTaskType; }
