/*
 * Checks QTaskList, a list of task pointers whose capacity is fixed by QTaskList_New. Removal
 * fills the hole with the last entry, so order is not kept. Plain Register adds duplicates and
 * exits with code 1 once the list is full, while the Safe forms first check whether the task is
 * present.
 */
#include <gtest/gtest.h>

#include "foundation/tasklist.h"
#include "heap_fixture.h"

namespace {

using QTaskListTest = HeapTest;

// Turns n into the address n*16 (for example, Fake(3) is 48), so each n from 1 up gives a distinct
// non-null pointer.
QTask* Fake(uintptr_t n) { return reinterpret_cast<QTask*>(n * 16); }

TEST_F(QTaskListTest, RemovalMovesTheLastEntryIntoTheHole) {
    QTaskList* list = QTaskList_New(3);
    for (uintptr_t i = 1; i <= 3; ++i) QTaskList_Register(list, Fake(i));
    // Fake(1) was at index 0, so the last entry, Fake(3), moves there and Fake(2) keeps index 1.
    QTaskList_Remove(list, Fake(1));
    EXPECT_EQ(QTaskList_GetCount(list), 2u);
    EXPECT_EQ(QTaskList_Get(list, 0), Fake(3));
    EXPECT_EQ(QTaskList_Get(list, 1), Fake(2));
    QTaskList_Remove(list, Fake(9));  // absent: nothing changes
    EXPECT_EQ(QTaskList_GetCount(list), 2u);
    uint32_t index = 99;
    EXPECT_EQ(QTaskList_IsQTaskRegistered(list, &index, Fake(2)), 1);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(QTaskList_IsQTaskRegistered(list, nullptr, Fake(1)), 0);
    QTaskList_Delete(list);
}

TEST_F(QTaskListTest, SafeFormsCheckPresence) {
    QTaskList* list = QTaskList_New(2);
    QTaskList_Register(list, Fake(1));
    QTaskList_Register(list, Fake(1));  // the plain form registers twice
    EXPECT_EQ(QTaskList_GetCount(list), 2u);
    QTaskList_RegisterSafe(list, Fake(1));  // present: nothing, even when full
    EXPECT_EQ(QTaskList_GetCount(list), 2u);
    QTaskList_RemoveSafe(list, Fake(1));
    QTaskList_RemoveSafe(list, Fake(5));
    EXPECT_EQ(QTaskList_GetCount(list), 1u);
    QTaskList_Delete(list);
}

TEST(QTaskListDeathTest, RegisteringIntoAFullListIsFatal) {
    EXPECT_EXIT(
        {
            QTaskList* list = QTaskList_New(1);
            QTaskList_Register(list, Fake(1));
            QTaskList_Register(list, Fake(2));
        },
        testing::ExitedWithCode(1), "QTaskList is full");
    // A list of capacity 0 is full from the start, so even the first Register exits.
    EXPECT_EXIT(QTaskList_Register(QTaskList_New(0), Fake(1)), testing::ExitedWithCode(1), "QTaskList is full");
}

}  // namespace
