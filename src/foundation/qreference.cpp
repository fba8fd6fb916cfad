/*
 * Keeps weak references as list nodes that carry an object pointer. Each valid reference sits in
 * its object's reference list, so clearing ptObject on every node of that list invalidates all
 * holders at once. Task references come from one fixed pool, opened and closed here. References to
 * no task wait on a global invalidated list until their holders delete them.
 */
#include "foundation/qreference.h"

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"

namespace {

MemPool QTask_tQTaskRefPool;
List QTask_tQTaskRefList;
bool QTask_isRefPoolOpen = false;

// A node counts as linked when its next link is set; new references start with both links null.
inline bool IsLinked(const QReference* reference) { return reference->tNode.ptNext != nullptr; }

}  // namespace

QReference* QReference_NewFn(void* object, List* list, MemPool* pool) {
    QReference* reference;
    // The pool given to QReference_Delete must be the one used here, or null for general memory.
    if (pool)
        reference = static_cast<QReference*>(MemPool_Alloc(pool));
    else
        reference = static_cast<QReference*>(Mem_AllocFn(sizeof(QReference), alignof(QReference)));
    reference->tNode = Node{nullptr, nullptr};
    if (list) List_AddTail(list, &reference->tNode);
    reference->ptObject = object;
    return reference;
}

void QReference_Delete(QReference* reference, MemPool* pool) {
    if (!reference) return;
    // Unlinked before freeing, so the list it was in never keeps a freed node.
    if (IsLinked(reference)) Node_Remove(&reference->tNode);
    reference->ptObject = nullptr;
    if (pool)
        MemPool_Free(pool, reference);
    else
        Mem_DeAllocFn(reference);
}

void QReference_DeleteSafe(QReference** reference, MemPool* pool) {
    if (!*reference) return;
    QReference_Delete(*reference, pool);
    *reference = nullptr;
}

// Clears only the object; list membership is unchanged.
void QReference_Invalidate(QReference* reference) { reference->ptObject = nullptr; }

void QReference_InvalidateListAndMove(List* source, List* destination) {
    // Walks the nodes up to the one whose next link is null, clearing each reference, then moves
    // them all onto destination.
    for (Node* n = source->ptHead; n->ptNext; n = n->ptNext) reinterpret_cast<QReference*>(n)->ptObject = nullptr;
    List_AddTailList(destination, source);
}

void QReference_SetObject(QReference* reference, void* object, List* list) {
    if (IsLinked(reference)) Node_Remove(&reference->tNode);
    reference->ptObject = object;
    if (list) List_AddTail(list, &reference->tNode);
}

int32_t GetTick() { return 0; }

// ---- Task references ----

void QTask_OpenQTaskRefs() {
    // Reopening first frees every reference from the earlier pool.
    if (QTask_isRefPoolOpen) MemPool_FreeAllAndDeInit(&QTask_tQTaskRefPool);
    MemPool_Init(&QTask_tQTaskRefPool, sizeof(QReference), QTASK_REFERENCE_POOL_SIZE, 0, alignof(QReference));
    List_Init(&QTask_tQTaskRefList);
    QTask_isRefPoolOpen = true;
}

void QTask_CloseQTaskRefs() {
    if (!QTask_isRefPoolOpen) return;
    MemPool_FreeAllAndDeInit(&QTask_tQTaskRefPool);
    List_Init(&QTask_tQTaskRefList);
    QTask_isRefPoolOpen = false;
}

List* QTask_GetInvalidatedQTaskRefList() { return &QTask_tQTaskRefList; }

// Returns 0 while the pool is closed.
uint32_t QTask_GetFreeQTaskRefs() { return QTask_isRefPoolOpen ? MemPool_GetFreeBlocks(&QTask_tQTaskRefPool) : 0; }

QReference* QTask_NewQTaskRef(QTask* task) {
    if (!task) return nullptr;
    if (!QTask_isRefPoolOpen) LDebug_Fatal("QTask_NewQTaskRef: the task system is not open.");
    if (!MemPool_GetFreeBlocks(&QTask_tQTaskRefPool))
        LDebug_Fatal("QTask reference pool exhausted: all %u task references are in use.", QTASK_REFERENCE_POOL_SIZE);
    // The new reference is linked into the task's own tReferences list.
    return QReference_NewFn(task, &task->tReferences, &QTask_tQTaskRefPool);
}

void QTask_SetQTaskRef(QReference* reference, QTask* task) {
    // Pointing at no task is an invalidated reference, which waits on the global list.
    if (!task)
        QReference_SetObject(reference, nullptr, &QTask_tQTaskRefList);
    else
        QReference_SetObject(reference, task, &task->tReferences);
}

void QTask_DeleteQTaskRef(QReference* reference) { QReference_Delete(reference, &QTask_tQTaskRefPool); }

void QTask_DeleteQTaskAndQTaskRefSafe(QReference** reference) {
    QReference* r = *reference;
    if (!r) return;
    // The task is deleted only while the reference still points at one; the reference is then
    // freed from whichever list it is in.
    if (r->ptObject) QTask_Delete(static_cast<QTask*>(r->ptObject));
    QReference_Delete(r, &QTask_tQTaskRefPool);
    *reference = nullptr;
}
