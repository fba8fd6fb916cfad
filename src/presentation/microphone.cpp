/*
 * Registers the "SoundSysMicrophone" task type and the "MicrophoneTrigger" event. On each run,
 * unless updates are forbidden, the microphone takes the pose of its locked target through the
 * attach event, or else the pose read through the camera pointers given to Microphone_New. It
 * records how far it moved, sends the trigger to every task in the sound system's list, and then
 * runs its own children. The locked target is held as a reference, which is released on relocking
 * and on deletion.
 */
#include "presentation/microphone.h"

#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "presentation/soundsys.h"

namespace {

struct MicrophoneModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eTrigger = QTASK_EVENT_NULL;
};
MicrophoneModule Microphone_t;

SoundSysMicrophone* AsMicrophone(QTask* task) { return reinterpret_cast<SoundSysMicrophone*>(task); }

// The record an object fills when asked through "Attach": references to the
// world position (third word) and orientation (fifth word) a model object
// keeps for its attachments.
void Follow(SoundSysMicrophone* m, const Real64x3& position, const Real32x9& orientation) {
    // Movement is taken before the position is overwritten. For example, a move from (0,0,0) to
    // (3,0,4) gives (3,0,4).
    m->vMovement = Real64x3{position.x - m->vPosition.x, position.y - m->vPosition.y, position.z - m->vPosition.z};
    m->tOrientation = orientation;
    m->vPosition = position;
}

// Follows the locked target; false when it is gone or gives no position.
bool FollowTarget(SoundSysMicrophone* m) {
    // The reference yields no task once the target is deleted, and the camera is then followed
    // instead.
    QTask* target = QReference_GetQTask(m->ptLockedTarget);
    const QTaskEvent attach = Attach_GetAttachEvent();
    if (!target || attach == QTASK_EVENT_NULL) return false;
    AttachLink link{};
    // The target fills the link through its attach handler.
    QTask_TriggerQTaskEvent(target, attach, &link);
    const Real64x3* position = link.ptParentPosition;
    const Real32x9* orientation = link.ptParentOrientation;
    if (!position) return true;  // a target without a pose holds the microphone where it is
    // If the target gives no orientation, the previous one is kept.
    Follow(m, *position, orientation ? *orientation : m->tOrientation);
    return true;
}

void* Microphone_CreateHandler(QTask* task, void*) {
    SoundSysMicrophone* m = AsMicrophone(task);
    m->nInside = 0;
    m->isForbidUpdates = 0;
    m->ptLockedTarget = nullptr;
    return nullptr;
}

void* Microphone_RunHandler(QTask* task) {
    SoundSysMicrophone* m = AsMicrophone(task);
    // With updates forbidden, neither the pose nor nInside changes, but the triggers below are
    // still sent.
    if (!m->isForbidUpdates && !FollowTarget(m)) {
        if (m->ptCameraPosition)
            Follow(m, *m->ptCameraPosition, m->ptCameraOrientation ? *m->ptCameraOrientation : m->tOrientation);
        // nInside is refreshed only on the camera path, so while a target is followed it keeps its
        // last camera value.
        m->nInside = m->pnCameraSector ? *m->pnCameraSector : 0;
    }
    QTaskList* list = SoundSys_GetSoundQTaskList();
    MicrophoneTriggerContext context{task, 1};
    // The count is read again on every pass, and a missing list sends nothing.
    for (uint32_t i = 0; list && i < QTaskList_GetCount(list); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), Microphone_t.eTrigger, &context);
    // Children run only after every sound task has been triggered.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Microphone_DeleteHandler(QTask* task) {
    SoundSysMicrophone* m = AsMicrophone(task);
    if (m->ptLockedTarget) QTask_DeleteQTaskRef(m->ptLockedTarget);
    m->ptLockedTarget = nullptr;
    return nullptr;
}

}  // namespace

void Microphone_Open() {
    MicrophoneModule& m = Microphone_t;
    m.eType = QTask_NewQTaskType("SoundSysMicrophone", sizeof(SoundSysMicrophone), QTask_GetBaseQTaskType(), 0);
    m.eTrigger = QTask_NewQTaskEventFn(0, "MicrophoneTrigger");
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Microphone_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Microphone_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Microphone_DeleteHandler);
}

void Microphone_Close() {
    MicrophoneModule& m = Microphone_t;
    QTask_DeleteQTaskEvent(m.eTrigger);
    QTask_DeleteQTaskType(m.eType);
    m = MicrophoneModule{};
}

QTask* Microphone_New(QTask* parent, World* world, const Real64x3* cameraPosition,
                      const Real32x9* cameraOrientation, const int32_t* cameraSector) {
    QTask* task = QTask_NewFn(parent, Microphone_t.eType, nullptr);
    SoundSysMicrophone* m = AsMicrophone(task);
    // The orientation starts as the identity, so a camera or target without an orientation keeps
    // it.
    m->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    m->ptWorld = world;
    // These pointers are read on every run rather than copied, so they must stay valid for as long
    // as the microphone exists.
    m->ptCameraPosition = cameraPosition;
    m->ptCameraOrientation = cameraOrientation;
    m->pnCameraSector = cameraSector;
    return task;
}

void Microphone_Lock(QTask* microphone, QTask* target) {
    SoundSysMicrophone* m = AsMicrophone(microphone);
    if (m->ptLockedTarget) QTask_DeleteQTaskRef(m->ptLockedTarget);
    // The old reference is released first, and a null target returns the microphone to following
    // the camera.
    m->ptLockedTarget = target ? QTask_NewQTaskRef(target) : nullptr;
}

QTask* Microphone_GetLockedTarget(QTask* microphone) {
    return QReference_GetQTask(AsMicrophone(microphone)->ptLockedTarget);
}

const Real64x3* Microphone_GetPos(QTask* microphone) { return &AsMicrophone(microphone)->vPosition; }
int32_t Microphone_IsInside(QTask* microphone) { return AsMicrophone(microphone)->nInside; }

int32_t Microphone_GetSector(QTask* microphone) {
    // The sector is read live through the camera pointer, unlike Microphone_IsInside, which gives
    // the value stored at the last camera update.
    const int32_t* cell = AsMicrophone(microphone)->pnCameraSector;
    return cell ? *cell : 0;
}

void Microphone_ForbidUpdates(QTask* microphone, int32_t flag) { AsMicrophone(microphone)->isForbidUpdates = flag; }
int32_t Microphone_IsForbidUpdates(QTask* microphone) { return AsMicrophone(microphone)->isForbidUpdates; }
QTaskEvent Microphone_GetTriggerQTaskEvent() { return Microphone_t.eTrigger; }
QTaskType Microphone_GetQTaskType() { return Microphone_t.eType; }
