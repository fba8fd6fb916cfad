// Fixed-capacity list in which a module registers its live tasks of one kind.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QTaskList {
    uint32_t nCount;
    uint32_t nCapacity;
    QTask* aptQTask[1];  // nCapacity entries in the same allocation
};

QTaskList* QTaskList_New(uint32_t capacity);
void QTaskList_Delete(QTaskList* list);
void QTaskList_Register(QTaskList* list, QTask* task);
void QTaskList_Remove(QTaskList* list, QTask* task);
int32_t QTaskList_IsQTaskRegistered(const QTaskList* list, uint32_t* outIndex, const QTask* task);
void QTaskList_RegisterSafe(QTaskList* list, QTask* task);
void QTaskList_RemoveSafe(QTaskList* list, QTask* task);
inline uint32_t QTaskList_GetCount(const QTaskList* list) { return list->nCount; }
inline QTask* QTaskList_Get(const QTaskList* list, uint32_t index) { return list->aptQTask[index]; }
// Sends the event to each listed task whose type answers it, by index from the
// first with the count read again at every step.
void QTaskList_TriggerQTaskEventAnswering(const QTaskList* list, QTaskEvent event, void* context);
void QTaskList_Open();
void QTaskList_Close();
