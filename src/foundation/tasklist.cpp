/*
 * Keeps an unordered array of QTask pointers with a fixed capacity, allocated in one block
 * together with its header. Registering past capacity is fatal. Removing a task moves the last
 * entry into its slot. Triggering forwards an event only to tasks whose type has a context handler
 * for it.
 */
#include "foundation/tasklist.h"

#include <cstddef>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

QTaskList* QTaskList_New(uint32_t capacity) {
    // The block holds the header plus one pointer per slot. Capacity 0 still gets one slot, but
    // nCapacity stays 0, so any Register call is fatal.
    size_t bytes = offsetof(QTaskList, aptQTask) + sizeof(QTask*) * (capacity ? capacity : 1);
    auto* list = static_cast<QTaskList*>(Mem_AllocFn(bytes, alignof(QTaskList)));
    list->nCount = 0;
    list->nCapacity = capacity;
    return list;
}

void QTaskList_Delete(QTaskList* list) { Mem_DeAllocFn(list); }

void QTaskList_Register(QTaskList* list, QTask* task) {
    if (list->nCount >= list->nCapacity) LDebug_Fatal("QTaskList is full");
    list->aptQTask[list->nCount++] = task;
}

int32_t QTaskList_IsQTaskRegistered(const QTaskList* list, uint32_t* outIndex, const QTask* task) {
    for (uint32_t i = 0; i < list->nCount; ++i) {
        if (list->aptQTask[i] == task) {
            if (outIndex) *outIndex = i;
            return 1;
        }
    }
    return 0;
}

void QTaskList_Remove(QTaskList* list, QTask* task) {
    uint32_t i;
    if (!QTaskList_IsQTaskRegistered(list, &i, task)) return;
    // Order is not kept. Removing the last entry copies it onto itself before the count drops.
    list->aptQTask[i] = list->aptQTask[--list->nCount];
}

void QTaskList_RegisterSafe(QTaskList* list, QTask* task) {
    // Register itself does not check for duplicates; this checks first and skips a task already in
    // the list.
    if (!QTaskList_IsQTaskRegistered(list, nullptr, task)) QTaskList_Register(list, task);
}

void QTaskList_RemoveSafe(QTaskList* list, QTask* task) { QTaskList_Remove(list, task); }

void QTaskList_TriggerQTaskEventAnswering(const QTaskList* list, QTaskEvent event, void* context) {
    // A null list triggers nothing.
    if (!list) return;
    for (uint32_t i = 0; i < list->nCount; ++i) {
        QTask* task = list->aptQTask[i];
        if (QTask_GetHandler(event, task->nType).pfContext) QTask_TriggerQTaskEvent(task, event, context);
    }
}

void QTaskList_Open() {}
void QTaskList_Close() {}
