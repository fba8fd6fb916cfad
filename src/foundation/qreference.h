// Weak references: a reference points at an object (as a rule a task) and reads
// null once the object is gone, so holders never dangle.
#pragma once
#include <cstdint>

#include "foundation/mempool.h"
#include "foundation/node.h"

struct QTask;

struct QReference {
    Node tNode;  // in the referenced task's reference list, or the invalidated list
    void* ptObject;
};

constexpr uint32_t QTASK_REFERENCE_POOL_SIZE = 8064;

QReference* QReference_NewFn(void* object, List* list, MemPool* pool);
void QReference_Delete(QReference* reference, MemPool* pool);
void QReference_DeleteSafe(QReference** reference, MemPool* pool);
void QReference_Invalidate(QReference* reference);
void QReference_InvalidateListAndMove(List* source, List* destination);
void QReference_SetObject(QReference* reference, void* object, List* list);
inline QTask* QReference_GetQTask(const QReference* reference) {
    return reference ? static_cast<QTask*>(reference->ptObject) : nullptr;
}
int32_t GetTick();

// Task references, from the fixed pool of the task system.
QReference* QTask_NewQTaskRef(QTask* task);
void QTask_SetQTaskRef(QReference* reference, QTask* task);
void QTask_DeleteQTaskRef(QReference* reference);
void QTask_DeleteQTaskAndQTaskRefSafe(QReference** reference);
// Opened and closed by the task system.
void QTask_OpenQTaskRefs();
void QTask_CloseQTaskRefs();
// Invalidated task references, kept until their holders delete them.
List* QTask_GetInvalidatedQTaskRefList();
uint32_t QTask_GetFreeQTaskRefs();
