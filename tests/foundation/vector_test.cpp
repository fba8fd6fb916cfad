/*
 * Tests QVector, a growable array of void pointers created with an initial capacity, a growth step
 * and a flag for whether removal keeps order. Items are added, inserted, found, removed, sorted
 * and mapped, and a vector may start on a caller's buffer, which it leaves behind when it grows.
 * The tests compare the live slots through Items and read nCapacity to check growth by whole
 * steps. Misuse stops the process with exit code 1 and a message naming the call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/vector.h"
#include "heap_fixture.h"

namespace {

using QVectorTest = HeapTest;

// Only the addresses of these globals are used, as distinct item pointers; their values are never
// read.
char A, B, C, D, X;

// Copies the live slots, the first nCount, for comparison with an expected list.
std::vector<void*> Items(const QVector* v) { return std::vector<void*>(v->ptItems, v->ptItems + v->nCount); }

// Capacity 4 with step 4, so adding three items never grows the buffer.
QVector* Abc(int32_t keepOrder) {
    QVector* v = QVector_New(4, 4, keepOrder);
    QVector_AddElement(v, &A);
    QVector_AddElement(v, &B);
    QVector_AddElement(v, &C);
    return v;
}

TEST_F(QVectorTest, InsertAtEachPosition) {
    struct Case {
        uint32_t index;
        std::vector<void*> want;
    };
    const Case cases[] = {
        {0, {&X, &A, &B, &C}},
        {1, {&A, &X, &B, &C}},
        {2, {&A, &B, &X, &C}},
        {3, {&A, &B, &C, &X}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        QVector* v = QVector_New(3, 2, 1);  // full: the insertion grows the buffer
        QVector_AddElement(v, &A);
        QVector_AddElement(v, &B);
        QVector_AddElement(v, &C);
        EXPECT_EQ(QVector_InsertElement(v, k.index, &X), k.index);
        EXPECT_EQ(Items(v), k.want);
        // Three slots plus one step of 2 give 5.
        EXPECT_EQ(v->nCapacity, 5u);
        QVector_Delete(v);
    }
}

TEST_F(QVectorTest, GrowsByWholeSteps) {
    QVector* v = QVector_New(0, 32, 0);
    // With capacity 0 nothing is allocated until the first add.
    EXPECT_EQ(v->ptItems, nullptr);
    EXPECT_EQ(QVector_AddElement(v, &A), 0u);
    EXPECT_EQ(v->nCapacity, 32u);
    for (int i = 1; i < 32; ++i) QVector_AddElement(v, &B);
    EXPECT_EQ(v->nCapacity, 32u);
    // The 33rd item overflows 32 and adds one step: 64.
    EXPECT_EQ(QVector_AddElement(v, &C), 32u);
    EXPECT_EQ(v->nCapacity, 64u);
    EXPECT_EQ(QVector_GetElement(v, 0), &A);
    EXPECT_EQ(QVector_GetElement(v, 32), &C);
    // A request for several slots takes as many steps as it needs.
    QVector_Realloc(v, 100);
    // 33 items held plus 100 gives 133, and 160 is the first whole number of steps of 32 at or
    // above that.
    EXPECT_EQ(v->nCapacity, 160u);
    QVector_Delete(v);
}

TEST_F(QVectorTest, RemoveKeepsOrderOrMovesLastIntoHole) {
    QVector* keep = Abc(1);
    QVector_RemoveElement(keep, 0);
    // With order kept, B and C shift down a slot.
    EXPECT_EQ(Items(keep), (std::vector<void*>{&B, &C}));
    QVector* fast = Abc(0);
    QVector_RemoveElement(fast, 0);
    // Without it, the last item C fills the hole at 0, leaving C, B.
    EXPECT_EQ(Items(fast), (std::vector<void*>{&C, &B}));
    QVector_RemoveElement(fast, 1);  // the last item: nothing moves
    EXPECT_EQ(Items(fast), (std::vector<void*>{&C}));
    QVector_Delete(keep);
    QVector_Delete(fast);
}

TEST_F(QVectorTest, FindAndRemoveByPointer) {
    QVector* v = Abc(1);
    QVector_AddElement(v, &B);
    uint32_t index = 99;
    // Returns 1 when found and writes the first matching index, 1 here, although B also sits at 3.
    EXPECT_EQ(QVector_FindElement(v, &index, &B), 1);
    EXPECT_EQ(index, 1u);
    // A null index pointer is accepted when only presence is asked for.
    EXPECT_EQ(QVector_FindElement(v, nullptr, &C), 1);
    EXPECT_EQ(QVector_FindElement(v, &index, &D), 0);
    EXPECT_EQ(QVector_GetElementIndex(v, &C), 2);
    EXPECT_EQ(QVector_GetElementIndex(v, &D), -1);
    QVector_RemoveElementByPointer(v, &B);  // the first occurrence only
    EXPECT_EQ(Items(v), (std::vector<void*>{&A, &C, &B}));
    // A pointer not held leaves the vector unchanged.
    QVector_RemoveElementByPointer(v, &D);
    EXPECT_EQ(QVector_GetSize(v), 3u);
    QVector_SetElement(v, 0, &D);
    EXPECT_EQ(QVector_GetElement(v, 0), &D);
    QVector_Empty(v);
    EXPECT_EQ(QVector_GetSize(v), 0u);
    QVector_Delete(v);
}

TEST_F(QVectorTest, ExternalBufferIsNeverFreedAndIsLeftOnGrowth) {
    void* buffer[2];
    QVector v;
    QVector_Init(&v, 2, 2, buffer, 1, 1);
    QVector_AddElement(&v, &A);
    QVector_AddElement(&v, &B);
    EXPECT_EQ(v.ptItems, buffer);
    int32_t before = Mem_GetCurrentAllocations();
    // The third item overflows the two-slot buffer: the items move to one new heap allocation and
    // the vector stops treating its buffer as external.
    QVector_AddElement(&v, &C);
    EXPECT_NE(v.ptItems, buffer);
    EXPECT_EQ(v.isExternal, 0);
    EXPECT_EQ(Mem_GetCurrentAllocations(), before + 1);
    EXPECT_EQ(Items(&v), (std::vector<void*>{&A, &B, &C}));
    // v lives on the stack and was never given to QVector_Delete, so the heap block is freed here
    // and the caller's buffer is left alone.
    Mem_DeAllocFn(v.ptItems);
}

TEST_F(QVectorTest, SortWholeAndPart) {
    int values[] = {5, 3, 9, 1, 7};
    QVector* v = QVector_New(8, 8, 1);
    // Sorting an empty vector must not call the comparator.
    QVector_QSort(v, [](const void*, const void*) -> int {
        ADD_FAILURE() << "sorting an empty vector calls nothing";
        return 0;
    });
    for (int& x : values) QVector_AddElement(v, &x);
    auto byValue = [](const void* a, const void* b) -> int {
        // The comparator receives pointers to the slots, not the items, hence the double
        // dereference.
        return **static_cast<int* const*>(a) - **static_cast<int* const*>(b);
    };
    // Indexes 1 to 3 inclusive hold 3, 9 and 1; sorted they give 5, 1, 3, 9, 7, with both ends
    // untouched.
    QVector_QSortPart(v, 1, 3, byValue);
    std::vector<int> got;
    for (uint32_t i = 0; i < v->nCount; ++i) got.push_back(*static_cast<int*>(v->ptItems[i]));
    EXPECT_EQ(got, (std::vector<int>{5, 1, 3, 9, 7}));
    QVector_QSort(v, byValue);
    got.clear();
    // Map hands each item itself, in slot order, together with the user pointer.
    QVector_Map(v, [](void* item, void* user) { static_cast<std::vector<int>*>(user)->push_back(*static_cast<int*>(item)); },
                &got);
    EXPECT_EQ(got, (std::vector<int>{1, 3, 5, 7, 9}));
    QVector_Delete(v);
}

TEST(QVectorDeathTest, MisuseIsFatal) {
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"full without growth",
         [] {
             // A growth step of 0 cannot make room for the second item.
             QVector* v = QVector_New(1, 0, 0);
             QVector_AddElement(v, &A);
             QVector_AddElement(v, &B);
         },
         "cannot grow"},
        {"remove past count",
         [] {
             QVector* v = QVector_New(4, 4, 0);
             // An empty vector has no index 0 to remove.
             QVector_RemoveElement(v, 0);
         },
         "QVector_RemoveElement: index 0"},
        {"insert past count",
         [] {
             QVector* v = QVector_New(4, 4, 0);
             // Insertion is allowed up to the count, which is 0 here, so index 1 is refused.
             QVector_InsertElement(v, 1, &A);
         },
         "QVector_InsertElement: index 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), k.message);
    }
}

}  // namespace
