#include "world/qobj.h"

namespace {

constexpr QObjSystemEvent QObj_atSystemEvent[] = {
    {QTASK_EVENT_ENTER, "Enter"},
    {QTASK_EVENT_LEAVE, "Leave"},
    {QTASK_EVENT_SET_POSITION, "SetPosition"},
    {QTASK_EVENT_GET_CAMERA_TARGET, "GetCameraTarget"},
};

}  // namespace

void QObj_NewSystemEvents(const QObjSystemEvent* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        QTask_NewSystemQTaskEventFn(QTask_GetBaseQTaskType(), events[i].nEvent, events[i].zName);
}

void QObj_DeleteSystemEvents(const QObjSystemEvent* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i) QTask_DeleteQTaskEvent(events[i].nEvent);
}

// STAND-IN: the positioned-object module also registers its types and handlers
// here; until then only the system events it owns are created.
void QObj_Open() { QObj_NewSystemEvents(QObj_atSystemEvent); }
void QObj_Close() { QObj_DeleteSystemEvents(QObj_atSystemEvent); }
