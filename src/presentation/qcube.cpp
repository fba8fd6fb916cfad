#include "presentation/qcube.h"

#include <cstdint>

#include "world/qobj.h"

namespace {

constexpr QObjSystemEvent QCube_atSystemEvent[] = {
    {QTASK_EVENT_ENTER_IMMEDIATELY, "EnterImmediately"},
    {QTASK_EVENT_LEAVE_IMMEDIATELY, "LeaveImmediately"},
    {QTASK_EVENT_ENTER_CAMERA_CUBE, "EnterCameraCube"},
    {QTASK_EVENT_LEAVE_CAMERA_CUBE, "LeaveCameraCube"},
};

// A type's property word then tells at once whether it answers these two.
constexpr int32_t QCUBE_ENTER_IMMEDIATELY_BIT = 7;
constexpr int32_t QCUBE_LEAVE_IMMEDIATELY_BIT = 8;

}  // namespace

// STAND-IN: the world draw traversal also registers its events and handlers
// here; until then only the system events and property bits it owns.
void QCube_Open() {
    QObj_NewSystemEvents(QCube_atSystemEvent);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY, QCUBE_ENTER_IMMEDIATELY_BIT);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY, QCUBE_LEAVE_IMMEDIATELY_BIT);
}

void QCube_Close() {
    QTask_FreePropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY);
    QTask_FreePropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY);
    QObj_DeleteSystemEvents(QCube_atSystemEvent);
}

// STAND-IN: the module's own behaviour replaces this neutral answer.
QTaskEvent QCube_GetGetClosestVertexQTaskEvent() { return QTASK_EVENT_NULL; }
