/*
 * Registers EditorRigidObj, a task type the size of a bare QTask built on the base type. For
 * enter, traces, ground, material, closest-vertex, camera-target, world register and remove, and
 * line-of-sight events it links null handlers. It also provides an IsDisplayed handler that
 * answers 0.
 */
#include "levelobjects/editorrigidobj.h"

#include <initializer_list>

#include "presentation/qcube.h"
#include "world/dyncubeobj.h"

namespace {
QTaskType EditorRigidObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType EditorRigidObj_GetQTaskType() { return EditorRigidObj_eQTaskType; }

void* EditorRigidObj_IsDisplayedHandler(QTask*, void* context) {
    // Writes 0 into the caller's int32 to answer not displayed; a null context is ignored.
    if (context) *static_cast<int32_t*>(context) = 0;
    return nullptr;
}

void EditorRigidObj_Open() {
    const QTaskType type = EditorRigidObj_eQTaskType =
        QTask_NewQTaskType("EditorRigidObj", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // Direct null links: whatever the base type answers, these objects take
    // part in no world query; a derived type links its own handler.
    for (QTaskEvent event :
         {QTaskEvent(QTASK_EVENT_ENTER), QTaskEvent(QTASK_EVENT_TRACE_LINES), QTaskEvent(QTASK_EVENT_GET_NEXT_Z),
          QTaskEvent(QTASK_EVENT_GET_MATERIAL), QTASK_EVENT_NULL, QCube_GetGetClosestVertexQTaskEvent(),
          QTaskEvent(QTASK_EVENT_GET_CAMERA_TARGET), DynCubeObj_GetRemoveQTaskEvent(),
          DynCubeObj_GetRegisterQTaskEvent(), QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT)})
        QTask_LinkQTaskEventHandlerFn(type, event, nullptr);
}

// Deletes the type and resets the stored type to undefined.
void EditorRigidObj_Close() {
    QTask_DeleteQTaskType(EditorRigidObj_eQTaskType);
    EditorRigidObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}
