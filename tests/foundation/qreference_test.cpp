/*
 * Checks task references, which read back their task until it is deleted and then read null. Each
 * task lists its references in tReferences; deleting the task nulls them and moves them to the
 * invalidated list, where they stay until their owner deletes them. Task references come from a
 * pool of QTASK_REFERENCE_POOL_SIZE entries, while the general QReference form points at any
 * object, sits in a caller's List and is allocated on the heap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/qreference.h"
#include "qtask_fixture.h"

namespace {

using QReferenceTest = QTaskTest;

TEST_F(QReferenceTest, ReadsNullAfterItsTaskIsDeleted) {
    QTask* parent = New(nullptr, "parent");
    QTask* child = New(parent, "child");
    QReference* toChild = QTask_NewQTaskRef(child);
    QReference* toParent = QTask_NewQTaskRef(parent);
    EXPECT_EQ(QReference_GetQTask(toChild), child);
    EXPECT_EQ(List_Length(&child->tReferences), 1);
    QTask_Delete(parent);  // the child goes with its parent
    EXPECT_EQ(QReference_GetQTask(toChild), nullptr);
    EXPECT_EQ(QReference_GetQTask(toParent), nullptr);
    // Both references were nulled and parked on the invalidated list, one per deleted task.
    EXPECT_EQ(List_Length(QTask_GetInvalidatedQTaskRefList()), 2);
    // The owner still deletes its references.
    QTask_DeleteQTaskAndQTaskRefSafe(&toChild);
    EXPECT_EQ(toChild, nullptr);
    // Deleting a parked reference takes it off the invalidated list; its task is already gone, so
    // only the reference goes.
    EXPECT_EQ(List_Length(QTask_GetInvalidatedQTaskRefList()), 1);
    QTask_DeleteQTaskRef(toParent);
    EXPECT_EQ(List_Length(QTask_GetInvalidatedQTaskRefList()), 0);
    // A null task gives no reference at all rather than one that reads null.
    EXPECT_EQ(QTask_NewQTaskRef(nullptr), nullptr);
    QReference* cleared = nullptr;
    QReference_DeleteSafe(&cleared, nullptr);  // nothing to do
}

TEST_F(QReferenceTest, SetRepointsAndSafeDeleteTakesTheTask) {
    QTask* a = New(nullptr, "a");
    QTask* b = New(nullptr, "b");
    QReference* ref = QTask_NewQTaskRef(a);
    // Repointing moves the reference from a's list to b's.
    QTask_SetQTaskRef(ref, b);
    EXPECT_EQ(QReference_GetQTask(ref), b);
    EXPECT_EQ(List_Length(&a->tReferences), 0);
    EXPECT_EQ(List_Length(&b->tReferences), 1);
    int32_t live = QTask_GetNumberOfQTasks();
    // With a live task, the safe delete removes both the task and the reference and clears the
    // pointer.
    QTask_DeleteQTaskAndQTaskRefSafe(&ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), live - 1);
    QTask_DeleteQTaskAndQTaskRefSafe(&ref);  // cleared: nothing happens
    // A reference whose task is already gone: only the reference is deleted.
    QReference* stale = QTask_NewQTaskRef(a);
    QTask_Delete(a);
    QTask_DeleteQTaskAndQTaskRefSafe(&stale);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), live - 2);
    EXPECT_EQ(List_Length(QTask_GetInvalidatedQTaskRefList()), 0);
    // Every pool entry taken in this test has been given back.
    EXPECT_EQ(QTask_GetFreeQTaskRefs(), QTASK_REFERENCE_POOL_SIZE);
}

TEST_F(QReferenceTest, GeneralFormWithListsAndHeap) {
    int object = 0, other = 0;
    List listA, listB;
    List_Init(&listA);
    List_Init(&listB);
    int32_t before = Mem_GetCurrentAllocations();
    QReference* r1 = QReference_NewFn(&object, &listA, nullptr);
    QReference* r2 = QReference_NewFn(&object, &listA, nullptr);
    QReference* loose = QReference_NewFn(&other, nullptr, nullptr);
    // General references are heap blocks, one allocation each.
    EXPECT_EQ(Mem_GetCurrentAllocations(), before + 3);
    QReference_SetObject(loose, &other, &listB);
    // Each reference on listA is nulled and moved to listB; one already on listB keeps its object.
    QReference_InvalidateListAndMove(&listA, &listB);
    EXPECT_EQ(r1->ptObject, nullptr);
    EXPECT_EQ(r2->ptObject, nullptr);
    EXPECT_EQ(loose->ptObject, &other);  // already there: untouched
    EXPECT_EQ(List_Length(&listA), 0);
    EXPECT_EQ(List_Length(&listB), 3);
    QReference_Invalidate(loose);
    EXPECT_EQ(loose->ptObject, nullptr);
    // Deleting takes each reference off its list and frees it, bringing the allocation count back.
    for (QReference* r : {r1, r2, loose}) QReference_Delete(r, nullptr);
    EXPECT_TRUE(List_IsEmpty(&listB));
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
    EXPECT_EQ(GetTick(), 0);
}

TEST(QReferenceDeathTest, TaskReferencePoolExhaustion) {
    // The marker is printed once the pool is full, so the pattern proves the fatal error comes
    // from the next reference and not from an earlier one.
    EXPECT_EXIT(
        {
            Script_Open();
            QTask_Open();
            QTask* t = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
            for (uint32_t i = 0; i < QTASK_REFERENCE_POOL_SIZE; ++i) QTask_NewQTaskRef(t);
            fprintf(stderr, "8064 taken\n");
            QTask_NewQTaskRef(t);
        },
        testing::ExitedWithCode(1), "8064 taken(.|\n)*QTask reference pool exhausted: all 8064");
}

}  // namespace
