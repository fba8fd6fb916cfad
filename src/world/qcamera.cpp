/*
 * Keeps the FirstPerson event, its listener list and the tick source in one module record.
 * QCamera_Open creates the event and the list, and QCamera_Close deletes both. QCamera_Set settles
 * each tick's priority contest and then notifies every listener of a taken pose.
 */
#include "world/qcamera.h"

#include "foundation/tasklist.h"
#include "level/flowclock.h"

namespace {

struct QCameraModule {
    QTaskEvent eFirstPerson = QTASK_EVENT_NULL;
    QTaskList* ptFirstPersonList = nullptr;
    // Called once for each QCamera_Set; a change in its value is what starts a new priority
    // contest.
    QCamera_TickFn pfTick = FlowClock_GetTicks;
};

QCameraModule QCamera_t;

}  // namespace

void QCamera_Open() {
    QCamera_t.eFirstPerson = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "FirstPerson");
    QCamera_t.ptFirstPersonList = QTaskList_New(QCAMERA_FIRST_PERSON_LIST_SIZE);
}

void QCamera_Close() {
    if (QCamera_t.eFirstPerson != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(QCamera_t.eFirstPerson);
    QCamera_t.eFirstPerson = QTASK_EVENT_NULL;
    QTaskList_Delete(QCamera_t.ptFirstPersonList);
    QCamera_t.ptFirstPersonList = nullptr;
}

QTaskEvent QCamera_GetFirstPersonQTaskEvent() { return QCamera_t.eFirstPerson; }
QTaskList* QCamera_GetFirstPersonQTaskList() { return QCamera_t.ptFirstPersonList; }

void QCamera_SetTickFn(QCamera_TickFn fn) { QCamera_t.pfTick = fn ? fn : FlowClock_GetTicks; }

void QCamera_Clear(QCamera* camera) {
    // Clearing leaves the tick, zoom, view factor, owner, time and extra word as they were; only
    // the next taken offer fills them.
    camera->mOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    camera->vPosition = Real64x3{0.0, 0.0, 0.0};
    camera->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    camera->fPriority = QCAMERA_NO_PRIORITY;
    camera->nSetCount = 0;
    camera->fDistance = QCAMERA_DEFAULT_DISTANCE;
}

void QCamera_Init(QCamera* camera) { QCamera_Clear(camera); }

void QCamera_Set(QCamera* camera, const Real64x3* position, const Real32x3* velocity, const Real32x9* orientation,
                 float zoom, float viewFactor, float priority, QTask* owner, float time, int32_t extra) {
    const int32_t tick = QCamera_t.pfTick();
    ++camera->nSetCount;
    // Any other tick starts a new contest; the counter restarts with every
    // level, and a stored tick from the last one must not lock out lower
    // priorities until the new level catches up with it.
    if (camera->nTick != tick) {
        camera->nTick = tick;
        camera->fPriority = QCAMERA_NO_PRIORITY;
    }
    // Equal priority is taken, so of two offers at 2 in one tick the later one wins, while an
    // offer at 1 after one at 3 is dropped.
    if (priority < camera->fPriority) return;
    camera->vPosition = *position;
    camera->mOrientation = *orientation;
    camera->fZoom = zoom;
    camera->fViewFactor = viewFactor;
    camera->ptOwner = owner;
    camera->fTime = time;
    camera->nExtra = extra;
    camera->vVelocity = velocity ? *velocity : Real32x3{0.0f, 0.0f, 0.0f};
    camera->fPriority = priority;
    QTaskList* list = QCamera_t.ptFirstPersonList;
    if (!list) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        // Each listener gets a fresh copy, so a handler that writes through the pointer cannot
        // change what the next listener receives.
        int32_t word = extra;
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), QCamera_t.eFirstPerson, &word);
    }
}
