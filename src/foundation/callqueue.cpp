/*
 * Keeps every queued event call in one static pool of CALLQUEUE_ITEMS items, handed out from a
 * free list that the first take builds if CallQueue_Open has not run. Each queue is a singly
 * linked list with a pointer to its last link: queuing appends, and pushing puts the item in
 * front. The call passes drain the queue from the front, triggering each item's task event and
 * then returning the item to the pool, while emptying returns the items without calling them.
 */
#include "foundation/callqueue.h"

#include "foundation/ldebug.h"

namespace {

CallQueueItem CallQueue_atCallQueueItem[CALLQUEUE_ITEMS];
CallQueueItem* CallQueue_ptFirstFreeItem = nullptr;
uint32_t CallQueue_nFreeItems = 0;
bool CallQueue_isOpen = false;

CallQueueItem* TakeItem(QTask* task, QTaskEvent event, int32_t isNoContext, void* context) {
    if (!CallQueue_isOpen) CallQueue_Open();
    CallQueueItem* item = CallQueue_ptFirstFreeItem;
    // Running out of items is fatal rather than dropping the call.
    if (!item) LDebug_Fatal("CallQueue item pool exhausted: all %u call-queue items are in use.", CALLQUEUE_ITEMS);
    CallQueue_ptFirstFreeItem = item->ptNext;
    --CallQueue_nFreeItems;
    *item = CallQueueItem{nullptr, task, event, isNoContext, context};
    return item;
}

void GiveBack(CallQueueItem* item) {
    item->ptNext = CallQueue_ptFirstFreeItem;
    CallQueue_ptFirstFreeItem = item;
    ++CallQueue_nFreeItems;
}

void Append(CallQueue* queue, CallQueueItem* item) {
    *queue->pptLast = item;
    queue->pptLast = &item->ptNext;
}

CallQueueItem* Prepend(CallQueue* queue, CallQueueItem* item) {
    item->ptNext = queue->ptFirst;
    // In an empty queue the tail must move to the new item, or the next append would overwrite
    // ptFirst.
    if (!queue->ptFirst) queue->pptLast = &item->ptNext;
    queue->ptFirst = item;
    return item;
}

// Calls every item, including items that the handlers queue during the pass.
// Each item leaves the queue before its call, so the queue never points at an
// item that went back to the pool.
template <typename Call>
void CallAll(CallQueue* queue, const Call& call) {
    while (CallQueueItem* item = queue->ptFirst) {
        queue->ptFirst = item->ptNext;
        // When the last item leaves, the tail goes back to ptFirst, so calls that a handler queues
        // start a fresh list.
        if (!queue->ptFirst) queue->pptLast = &queue->ptFirst;
        call(item);
        GiveBack(item);
    }
}

}  // namespace

void CallQueue_Open() {
    // Relinks every item as free, so it belongs before any item is in use.
    for (uint32_t i = 0; i < CALLQUEUE_ITEMS; ++i)
        CallQueue_atCallQueueItem[i].ptNext = i + 1 < CALLQUEUE_ITEMS ? &CallQueue_atCallQueueItem[i + 1] : nullptr;
    CallQueue_ptFirstFreeItem = &CallQueue_atCallQueueItem[0];
    CallQueue_nFreeItems = CALLQUEUE_ITEMS;
    CallQueue_isOpen = true;
}

void CallQueue_Close() {}

void CallQueue_Init(CallQueue* queue) {
    queue->ptFirst = nullptr;
    queue->pptLast = &queue->ptFirst;
}

void CallQueue_QueueEvent(CallQueue* queue, QTask* task, QTaskEvent event, void* context) {
    Append(queue, TakeItem(task, event, 0, context));
}

void CallQueue_QueueEventNoContext(CallQueue* queue, QTask* task, QTaskEvent event) {
    Append(queue, TakeItem(task, event, 1, nullptr));
}

CallQueueItem* CallQueue_PushEvent(CallQueue* queue, QTask* task, QTaskEvent event, void* context) {
    return Prepend(queue, TakeItem(task, event, 0, context));
}

CallQueueItem* CallQueue_PushEventNoContext(CallQueue* queue, QTask* task, QTaskEvent event) {
    return Prepend(queue, TakeItem(task, event, 1, nullptr));
}

void CallQueue_CallHandlers(CallQueue* queue) {
    CallAll(queue, [](const CallQueueItem* item) {
        if (item->isNoContext)
            QTask_TriggerQTaskEventNoContext(item->ptTask, item->eEvent);
        else
            QTask_TriggerQTaskEvent(item->ptTask, item->eEvent, item->ptContext);
    });
}

void CallQueue_CallHandlersRecursively(CallQueue* queue) {
    CallAll(queue, [](const CallQueueItem* item) {
        if (item->isNoContext)
            QTask_TriggerQTaskEventRecursivelyNoContext(item->ptTask, item->eEvent);
        else
            QTask_TriggerQTaskEventRecursively(item->ptTask, item->eEvent, item->ptContext);
    });
}

void CallQueue_Empty(CallQueue* queue) {
    CallQueueItem* item = queue->ptFirst;
    while (item) {
        CallQueueItem* next = item->ptNext;
        GiveBack(item);
        item = next;
    }
    CallQueue_Init(queue);
}

// Before the pool is opened nothing has been taken, so every item counts as free.
uint32_t CallQueue_GetFreeItems() { return CallQueue_isOpen ? CallQueue_nFreeItems : CALLQUEUE_ITEMS; }
