/*
 * A task type that keeps a model object's attach objects as its children and ties them back to
 * that owner. The owner arrives as the create context from MagicObjContainer_New. Run and
 * magic-object-enter events are passed down to every child. Attach and shadow-info requests are
 * passed up to the owner, and answer null when there is none. The three optional events are linked
 * only when their ids are defined at the time MagicObjContainer_Open runs.
 */
#include "models/magicobjcontainer.h"

#include "models/attach.h"
#include "models/magicobj.h"
#include "presentation/shadowvolume.h"

namespace {

struct MagicObjContainerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
MagicObjContainerModule MagicObjContainer_t;

QTask* Owner(QTask* task) { return reinterpret_cast<MagicObjContainer*>(task)->ptOwner; }

void* Create(QTask* task, void* context) {
    // The context is the owner given to MagicObjContainer_New and may be null; the forwarding
    // handlers check for that.
    reinterpret_cast<MagicObjContainer*>(task)->ptOwner = static_cast<QTask*>(context);
    return nullptr;
}
void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}
void* MagicObjEnter(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}
// Attach objects attach to the owner, not to the container.
void* AttachToOwner(QTask* task, void* context) {
    QTask* owner = Owner(task);
    // Whatever the owner answers is returned as the container's own answer.
    return owner ? QTask_TriggerQTaskEvent(owner, Attach_GetAttachEvent(), context) : nullptr;
}
void* ShadowInfoOfOwner(QTask* task, void* context) {
    QTask* owner = Owner(task);
    return owner ? QTask_TriggerQTaskEvent(owner, ShadowVolume_GetGetShadowInfoQTaskEvent(), context) : nullptr;
}

// An event id of QTASK_EVENT_NULL is skipped, so the type simply does not handle that event.
void LinkIfEvent(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, handler);
}

}  // namespace

void MagicObjContainer_Open() {
    const QTaskType type = MagicObjContainer_t.eQTaskType =
        QTask_NewQTaskType("MagicObjContainer", sizeof(MagicObjContainer), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Run);
    LinkIfEvent(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnter);
    LinkIfEvent(type, Attach_GetAttachEvent(), AttachToOwner);
    LinkIfEvent(type, ShadowVolume_GetGetShadowInfoQTaskEvent(), ShadowInfoOfOwner);
}

void MagicObjContainer_Close() {
    QTask_DeleteQTaskType(MagicObjContainer_t.eQTaskType);
    MagicObjContainer_t.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTask* MagicObjContainer_New(QTask* parent, QTask* owner) {
    return QTask_NewFn(parent, MagicObjContainer_t.eQTaskType, owner);
}

QTaskType MagicObjContainer_GetQTaskType() { return MagicObjContainer_t.eQTaskType; }
