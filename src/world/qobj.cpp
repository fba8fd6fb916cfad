/*
 * Creates and deletes the positioned-object layer's events and its task type, and reads and writes
 * the data word of a QObj record. Until QObj_Open runs, the getters return QTASK_TYPE_UNDEFINED
 * and QTASK_EVENT_NULL.
 */
#include "world/qobj.h"

namespace {

constexpr QObjSystemEvent QObj_atSystemEvent[] = {
    {QTASK_EVENT_ENTER, "Enter"},
    {QTASK_EVENT_LEAVE, "Leave"},
    {QTASK_EVENT_SET_POSITION, "SetPosition"},
    {QTASK_EVENT_GET_CAMERA_TARGET, "GetCameraTarget"},
};

struct QObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eGetObjectBoundingSphere = QTASK_EVENT_NULL;
};

QObjModule QObj_t;

}  // namespace

void QObj_NewSystemEvents(const QObjSystemEvent* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        QTask_NewSystemQTaskEventFn(QTask_GetBaseQTaskType(), events[i].nEvent, events[i].zName);
}

void QObj_DeleteSystemEvents(const QObjSystemEvent* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i) QTask_DeleteQTaskEvent(events[i].nEvent);
}

void QObj_Open() {
    // The template overload takes the count, here 4, from the size of the array.
    QObj_NewSystemEvents(QObj_atSystemEvent);
    QObj_t.eGetObjectBoundingSphere = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetObjectBoundingSphere");
    // The type is registered with the size of the whole QObj record, so each task of it carries
    // the position, radius and data word.
    QObj_t.eQTaskType = QTask_NewQTaskType("QObj", sizeof(QObj), QTask_GetBaseQTaskType(), 0);
}

void QObj_Close() {
    if (QObj_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(QObj_t.eQTaskType);
    QObj_t.eQTaskType = QTASK_TYPE_UNDEFINED;
    // The four system events are deleted one by one here, each by its fixed number.
    QTask_DeleteQTaskEvent(QTASK_EVENT_GET_CAMERA_TARGET);
    QTask_DeleteQTaskEvent(QTASK_EVENT_ENTER);
    QTask_DeleteQTaskEvent(QTASK_EVENT_LEAVE);
    QTask_DeleteQTaskEvent(QTASK_EVENT_SET_POSITION);
    if (QObj_t.eGetObjectBoundingSphere != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(QObj_t.eGetObjectBoundingSphere);
    QObj_t.eGetObjectBoundingSphere = QTASK_EVENT_NULL;
}

QTaskType QObj_GetQTaskType() { return QObj_t.eQTaskType; }
QTaskEvent QObj_GetGetObjectBoundingSphereQTaskEvent() { return QObj_t.eGetObjectBoundingSphere; }
void QObj_SetData(QTask* object, int32_t data) { QObj_Get(object)->nData = data; }
int32_t QObj_GetData(const QTask* object) { return QObj_Get(object)->nData; }
