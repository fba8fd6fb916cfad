/*
 * Queues references to tasks. When RunDelayed_Run is called, it fires the no-context RunDelayed
 * task event on each queued task that still exists, frees the references and empties the queue.
 * The event and the queue exist only between RunDelayed_Open and RunDelayed_Close; requests made
 * outside that span are dropped.
 */
#include "level/rundelayed.h"

#include "foundation/qreference.h"
#include "foundation/vector.h"

namespace {

constexpr uint32_t RUNDELAYED_CAPACITY = 256;

struct RunDelayedModule {
    QTaskEvent eRunDelayed = QTASK_EVENT_NULL;
    QVector* ptQueue = nullptr;
};
RunDelayedModule RunDelayed_t;

}  // namespace

QTaskEvent RunDelayed_GetQTaskEvent() { return RunDelayed_t.eRunDelayed; }

void RunDelayed_DelayQTask(QTask* task) {
    if (!task || !RunDelayed_t.ptQueue) return;
    // A reference is stored instead of the raw pointer, so a task deleted before the run reads
    // back as null rather than as a dangling pointer.
    QVector_AddElement(RunDelayed_t.ptQueue, QTask_NewQTaskRef(task));
}

void RunDelayed_Run() {
    QVector* queue = RunDelayed_t.ptQueue;
    if (!queue) return;
    for (uint32_t i = 0; i < QVector_GetSize(queue); ++i) {
        auto* reference = static_cast<QReference*>(QVector_GetElement(queue, i));
        if (QTask* task = QReference_GetQTask(reference))
            QTask_TriggerQTaskEventNoContext(task, RunDelayed_t.eRunDelayed);
        QTask_DeleteQTaskRef(reference);
        QVector_SetElement(queue, i, nullptr);
    }
    QVector_Empty(queue);
}

void RunDelayed_Open() {
    RunDelayed_t.eRunDelayed = QTask_NewQTaskEventNoContextFn(QTask_GetBaseQTaskType(), "RunDelayed");
    RunDelayed_t.ptQueue = QVector_New(RUNDELAYED_CAPACITY, RUNDELAYED_CAPACITY, 1);
}

void RunDelayed_Close() {
    RunDelayedModule& t = RunDelayed_t;
    if (t.ptQueue) {
        for (uint32_t i = 0; i < QVector_GetSize(t.ptQueue); ++i)
            if (auto* reference = static_cast<QReference*>(QVector_GetElement(t.ptQueue, i)))
                QTask_DeleteQTaskRef(reference);
        QVector_Delete(t.ptQueue);
        t.ptQueue = nullptr;
    }
    QTask_DeleteQTaskEventNoContext(t.eRunDelayed);
    t.eRunDelayed = QTASK_EVENT_NULL;
}
