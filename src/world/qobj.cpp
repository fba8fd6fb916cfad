#include "world/qobj.h"

#include "foundation/qtask.h"

namespace {

struct SystemEvent {
    QTaskEvent nEvent;
    const char* zName;
};

constexpr SystemEvent QObj_atSystemEvent[] = {
    {QTASK_EVENT_ENTER, "Enter"},
    {QTASK_EVENT_LEAVE, "Leave"},
    {QTASK_EVENT_SET_POSITION, "SetPosition"},
    {QTASK_EVENT_GET_CAMERA_TARGET, "GetCameraTarget"},
};

}  // namespace

// STAND-IN: the positioned-object module also registers its types and handlers
// here; until then only the system events it owns are created.
void QObj_Open() {
    for (const SystemEvent& e : QObj_atSystemEvent)
        QTask_NewSystemQTaskEventFn(QTask_GetBaseQTaskType(), e.nEvent, e.zName);
}

void QObj_Close() {
    for (const SystemEvent& e : QObj_atSystemEvent) QTask_DeleteQTaskEvent(e.nEvent);
}
