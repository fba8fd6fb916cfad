/*
 * Keeps two process-wide task events, created by Idle_Open and deleted by Idle_Close, and a
 * per-object counter that sends the Deactivate event once an object has been idle long enough.
 * Idle_Init records the task's current parent as its home; Idle_Activate resets the count and
 * moves a parked task back to that parent.
 */
#include "foundation/idle.h"

namespace {

// Stay QTASK_EVENT_NULL until Idle_Open, so Close deletes only events that were created.
QTaskEvent Idle_eDeactivateQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent Idle_eActivateQTaskEvent = QTASK_EVENT_NULL;

}  // namespace

void Idle_Open() {
    Idle_eDeactivateQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "Deactivate");
    Idle_eActivateQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "Activate");
}

void Idle_Close() {
    if (Idle_eActivateQTaskEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(Idle_eActivateQTaskEvent);
    if (Idle_eDeactivateQTaskEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(Idle_eDeactivateQTaskEvent);
    Idle_eActivateQTaskEvent = QTASK_EVENT_NULL;
    Idle_eDeactivateQTaskEvent = QTASK_EVENT_NULL;
}

QTaskEvent Idle_GetDeactivateQTaskEvent() { return Idle_eDeactivateQTaskEvent; }
QTaskEvent Idle_GetActivateQTaskEvent() { return Idle_eActivateQTaskEvent; }

void Idle_Init(Idle* idle, QTask* task) {
    idle->isParked = 0;
    idle->ptHomeParent = task->ptParent;
    idle->nIdleCount = 0;
}

int32_t Idle_Deactivate(Idle* idle, QTask* task) {
    // Saturates so that an object idle for years does not wrap back to busy.
    if (idle->nIdleCount < INT32_MAX) ++idle->nIdleCount;
    // Trace: calls 1 to 10 return 0; the 11th lifts the count to 11 and sends Deactivate, and each
    // later call sends it again until Activate resets the count.
    if (idle->nIdleCount <= IDLE_CALLS_BEFORE_DEACTIVATE) return 0;
    QTask_TriggerQTaskEvent(task, Idle_eDeactivateQTaskEvent, nullptr);
    idle->isParked = 1;
    return 1;
}

int32_t Idle_Activate(Idle* idle, QTask* task) {
    idle->nIdleCount = 0;
    if (!idle->isParked) return 0;
    idle->isParked = 0;
    // Init must have run while the task still had its home parent, since this is where the task
    // goes back.
    QTask_ChangeParent(task, idle->ptHomeParent);
    return 1;
}

void Idle_ChangeOriginalParent(Idle* idle, QTask* parent) { idle->ptHomeParent = parent; }
