/*
 * Registers a task type whose run event pushes the task's pose to its attached camera through
 * QCamera_Set at FREECAMERA_PRIORITY, but only while isOn is set and a camera is present. Open
 * must run before New, because New creates tasks of the stored type. Close deletes the type and
 * resets it to undefined.
 */
#include "presentation/freecameraqtask.h"

#include "world/qcamera.h"

namespace {
struct FreeCameraModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
FreeCameraModule FreeCamera_t;

FreeCameraQTask* AsFreeCamera(QTask* task) { return reinterpret_cast<FreeCameraQTask*>(task); }
}  // namespace

void* FreeCameraQTask_RunHandler(QTask* task) {
    FreeCameraQTask* f = AsFreeCamera(task);
    // Position, orientation and view tangent come from tPose. The remaining arguments are passed
    // as null or fixed values.
    if (f->isOn && f->ptCamera)
        QCamera_Set(f->ptCamera, &f->tPose.vPosition, nullptr, &f->tPose.mOrientation, f->tPose.fViewTangent, 1.0f,
                    FREECAMERA_PRIORITY, nullptr, 0.0f, 0);
    return nullptr;
}

void* FreeCameraQTask_DeleteHandler(QTask* /*task*/) { return nullptr; }

void FreeCameraQTask_Open() {
    FreeCamera_t.eType = QTask_NewQTaskType("FreeCamera", sizeof(FreeCameraQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(FreeCamera_t.eType, QTASK_EVENT_RUN, FreeCameraQTask_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(FreeCamera_t.eType, QTASK_EVENT_DELETE, FreeCameraQTask_DeleteHandler);
}
void FreeCameraQTask_Close() {
    if (FreeCamera_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(FreeCamera_t.eType);
    FreeCamera_t.eType = QTASK_TYPE_UNDEFINED;
}
QTaskType FreeCameraQTask_GetQTaskType() { return FreeCamera_t.eType; }

QTask* FreeCameraQTask_New(QTask* parent, QCamera* camera) {
    QTask* task = QTask_NewFn(parent, FreeCamera_t.eType, nullptr);
    FreeCameraQTask* f = AsFreeCamera(task);
    // Zeroes the whole pose first, so every field not set below starts at zero. The orientation
    // then becomes the identity matrix.
    f->tPose = CamQTaskPose{};
    f->tPose.mOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    f->tPose.fViewTangent = 1.0f;
    f->nWord = 1;
    // A new task starts switched off, so its run handler does nothing until isOn is set.
    f->isOn = 0;
    f->ptCamera = camera;
    return task;
}
