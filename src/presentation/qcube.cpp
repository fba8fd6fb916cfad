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

// Game logic asks objects for their room and their nearest vertex on the
// server too; both stay the null event outside the module's life.
QTaskEvent QCube_eGetSectorQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent QCube_eGetClosestVertexQTaskEvent = QTASK_EVENT_NULL;

// STAND-IN: the world draw traversal also builds its draw tables here; until
// then the events and property bits the module owns.
void QCube_Open() {
    QObj_NewSystemEvents(QCube_atSystemEvent);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY, QCUBE_ENTER_IMMEDIATELY_BIT);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY, QCUBE_LEAVE_IMMEDIATELY_BIT);
    QCube_eGetSectorQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetSector");
    QCube_eGetClosestVertexQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetClosestVertex");
}

// The module's close, below its stand-in open.
void QCube_Close() {
    QTask_DeleteQTaskEvent(QCube_eGetClosestVertexQTaskEvent);
    QTask_DeleteQTaskEvent(QCube_eGetSectorQTaskEvent);
    QCube_eGetClosestVertexQTaskEvent = QCube_eGetSectorQTaskEvent = QTASK_EVENT_NULL;
    QTask_FreePropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY);
    QTask_FreePropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY);
    QObj_DeleteSystemEvents(QCube_atSystemEvent);
}

QTaskEvent QCube_GetGetSectorQTaskEvent() { return QCube_eGetSectorQTaskEvent; }
QTaskEvent QCube_GetGetClosestVertexQTaskEvent() { return QCube_eGetClosestVertexQTaskEvent; }

// STAND-IN: the world draw traversal's cube hash replaces these; there is no
// hash to empty until then.
void QCube_AllocHashCubeData() {}
void QCube_FreeHashCubeData() {}
void QCube_EmptyHash() {}
