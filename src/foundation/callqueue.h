// Queues of event calls made later, after a walk over a shared structure has
// finished, so that handlers changing the structure do not disturb the walk.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct CallQueueItem {
    CallQueueItem* ptNext;
    QTask* ptTask;
    QTaskEvent eEvent;
    int32_t isNoContext;
    void* ptContext;
};

struct CallQueue {
    CallQueueItem* ptFirst;
    CallQueueItem** pptLast;  // link field that receives the next appended item
};

constexpr uint32_t CALLQUEUE_ITEMS = 8000;

void CallQueue_Open();
void CallQueue_Close();
void CallQueue_Init(CallQueue* queue);
void CallQueue_QueueEvent(CallQueue* queue, QTask* task, QTaskEvent event, void* context);
void CallQueue_QueueEventNoContext(CallQueue* queue, QTask* task, QTaskEvent event);
CallQueueItem* CallQueue_PushEvent(CallQueue* queue, QTask* task, QTaskEvent event, void* context);
CallQueueItem* CallQueue_PushEventNoContext(CallQueue* queue, QTask* task, QTaskEvent event);
void CallQueue_CallHandlers(CallQueue* queue);
void CallQueue_CallHandlersRecursively(CallQueue* queue);
void CallQueue_Empty(CallQueue* queue);
uint32_t CallQueue_GetFreeItems();
