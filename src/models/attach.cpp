/*
 * Creates the "Attach" and "UpdateAttachment" events on the base task type and deletes them again;
 * both getters return the null event until Attach_Open runs, so it must come before any type links
 * handlers to them.
 */
#include "models/attach.h"

QTaskEvent Attach_eUpdateAttachmentEvent = QTASK_EVENT_NULL;

namespace {
QTaskEvent Attach_eAttachEvent = QTASK_EVENT_NULL;
}

void Attach_Open() {
    const QTaskType base = QTask_GetBaseQTaskType();
    Attach_eAttachEvent = QTask_NewQTaskEventFn(base, "Attach");
    Attach_eUpdateAttachmentEvent = QTask_NewQTaskEventNoContextFn(base, "UpdateAttachment");
}

// The no-context event is deleted with the matching call, and both ids go back to the null event.
void Attach_Close() {
    QTask_DeleteQTaskEventNoContext(Attach_eUpdateAttachmentEvent);
    QTask_DeleteQTaskEvent(Attach_eAttachEvent);
    Attach_eUpdateAttachmentEvent = QTASK_EVENT_NULL;
    Attach_eAttachEvent = QTASK_EVENT_NULL;
}

QTaskEvent Attach_GetUpdateAttachmentEvent() { return Attach_eUpdateAttachmentEvent; }
QTaskEvent Attach_GetAttachEvent() { return Attach_eAttachEvent; }
