/*
 * Defines the plain Container level object: a saved grouping task whose only data is the "Exclude
 * from lightmaps" flag. Its handlers pass run, parent-change, world register and remove,
 * attachment-update and magic-object-enter events to the children unchanged. It also exports the
 * link helpers, type getter and parameter list that ConditionalContainer builds on, so
 * Container_Open must run before that module's Open.
 */
#include "levelobjects/container.h"

#include <cstddef>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "world/dyncubeobj.h"

namespace {

struct ContainerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ContainerModule Container_t;

void* Create(QTask* task, void*) {
    reinterpret_cast<Container*>(task)->isExcludeFromLightmaps = 0;
    return nullptr;
}
void* Run(QTask* task) {
    // The container does no work of its own; each child decides what RUN means for it.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}
void* ParentChanged(QTask* task, void*) {
    // The incoming context is dropped, so children always receive null.
    QTask_TriggerQTaskEventChildren(task, QTASK_EVENT_PARENT_CHANGED, nullptr);
    return nullptr;
}
void* MagicObjEnter(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}
void* Register(QTask* task, void* context) {
    // The request context passes through as received, so every child registers with the same world
    // request.
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}
void* Remove(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}
void* UpdateAttachment(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType Container_tType = {
    "Container", sizeof(Container), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Run, nullptr, nullptr, nullptr, nullptr,
    &Container_t.ptParameterList, nullptr,
};

}  // namespace

void Container_LinkIfEvent(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, handler);
}
void Container_LinkIfEventNoContext(QTaskType type, QTaskEvent event, QTaskEventNoContextFn handler) {
    if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(type, event, handler);
}

QTaskType Container_GetQTaskType() { return Container_t.eQTaskType; }
// Creates a container under parent with no creation context; Create then clears its flag.
QTask* Container_New(QTask* parent) { return QTask_NewFn(parent, Container_t.eQTaskType, nullptr); }
ParameterList* Container_GetParameterList() { return Container_t.ptParameterList; }

void Container_Open() {
    ContainerModule& t = Container_t;
    const QTaskType type = t.eQTaskType = LevelObject_NewType<Container_tType>();
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_PARENT_CHANGED, ParentChanged);
    Container_LinkIfEvent(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnter);
    Container_LinkIfEvent(type, DynCubeObj_GetRegisterQTaskEvent(), Register);
    Container_LinkIfEvent(type, DynCubeObj_GetRemoveQTaskEvent(), Remove);
    Container_LinkIfEventNoContext(type, Attach_GetUpdateAttachmentEvent(), UpdateAttachment);
    // A one-entry list. Derived types extend it through Container_GetParameterList.
    t.ptParameterList = ParameterList_New(1);
    t.ptParameterList =
        ParameterList_AddParameter(t.ptParameterList, offsetof(Container, isExcludeFromLightmaps),
                                   Level_GetParameterTypebool8(), "Exclude from lightmaps", 7, nullptr);
}

// Frees the list and the type and resets the module to its undefined state.
void Container_Close() {
    ContainerModule& t = Container_t;
    ParameterList_Delete(t.ptParameterList);
    t.ptParameterList = nullptr;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
}
