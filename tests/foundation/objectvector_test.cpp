/*
 * Checks QObjectVector, which hands out fixed-size element blocks, each with a 4-byte index word
 * after the caller's bytes, so an element can be found and renumbered by pointer. NewRec fills a
 * 16-byte Rec element. Values reads every live element in order and checks that its index word
 * equals its position, so each test that compares values also checks the numbering. The allocation
 * counts show that the third argument of QObjectVector_New is the first allocation and the fourth
 * the growth step. The fifth turns on order-keeping removal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/objectvector.h"
#include "heap_fixture.h"

namespace {

using QObjectVectorTest = HeapTest;

struct Rec {
    int32_t value;
    int32_t pad[3];
};

Rec* NewRec(QObjectVector* v, int32_t value) {
    auto* r = static_cast<Rec*>(QObjectVector_NewElement(v));
    r->value = value;
    return r;
}

std::vector<int32_t> Values(const QObjectVector* v) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < QObjectVector_GetSize(v); ++i) {
        auto* r = static_cast<Rec*>(QObjectVector_GetElement(v, i));
        EXPECT_EQ(QObjectVector_GetElementIndex(v, r), i) << "index word of element " << i;
        out.push_back(r->value);
    }
    return out;
}

TEST_F(QObjectVectorTest, StrideLeavesRoomForTheIndexWord) {
    struct Case {
        uint32_t size, alignment, stride;
    };
    // The stride is the size plus the 4-byte word, rounded up to the alignment when one is given:
    // 16 + 4 = 20 rounds to 32 at alignment 16, 1 + 4 = 5 rounds to 8 at alignment 4, and size 0
    // leaves just the word.
    const Case cases[] = {{20, 0, 24}, {16, 16, 32}, {0, 0, 4}, {12, 8, 16}, {1, 4, 8}};
    for (const Case& k : cases) {
        QObjectVector* v = QObjectVector_New(k.size, k.alignment, 2, 2, 0);
        EXPECT_EQ(v->nStride, k.stride) << k.size << "/" << k.alignment;
        void* e = QObjectVector_NewElement(v);
        if (k.alignment) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % k.alignment, 0u);
        }
        std::memset(e, 0x5A, k.size);  // the caller's bytes do not reach the index word
        EXPECT_EQ(QObjectVector_GetElementIndex(v, e), 0u);
        QObjectVector_Delete(v);
    }
}

TEST_F(QObjectVectorTest, RemovedElementIsReusedWithItsContents) {
    QObjectVector* v = QObjectVector_New(sizeof(Rec), 4, 4, 4, 0);
    NewRec(v, 10);
    Rec* b = NewRec(v, 20);
    NewRec(v, 30);
    // Without order keeping, the last element takes the removed one's slot, so 30 moves to index 1
    // and its index word is rewritten.
    QObjectVector_DeleteElement(v, b);
    EXPECT_EQ(Values(v), (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(QObjectVector_GetElementIndex(v, QObjectVector_GetElement(v, 1)), 1u);
    // The removed block sits just past the live ones and is handed out again first, with its old
    // bytes not cleared.
    auto* again = static_cast<Rec*>(QObjectVector_NewElement(v));
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->value, 20);
    EXPECT_EQ(Values(v), (std::vector<int32_t>{10, 30, 20}));
    QObjectVector_Delete(v);
}

TEST_F(QObjectVectorTest, KeepOrderRemovalShiftsAndRenumbers) {
    QObjectVector* v = QObjectVector_New(sizeof(Rec), 8, 0, 2, 1);
    for (int i = 0; i < 5; ++i) NewRec(v, i);
    // Allocation starts at 0 and grows by 2: 2, 4, then 6 for the fifth element.
    EXPECT_EQ(v->nAllocated, 6u);
    // With order kept, the later elements shift down one slot and each index word is renumbered,
    // which Values checks.
    QObjectVector_DeleteElementByIndex(v, 1);
    EXPECT_EQ(Values(v), (std::vector<int32_t>{0, 2, 3, 4}));
    QObjectVector_DeleteElement(v, QObjectVector_GetElement(v, 3));
    EXPECT_EQ(Values(v), (std::vector<int32_t>{0, 2, 3}));
    QObjectVector_Empty(v);
    EXPECT_EQ(QObjectVector_GetSize(v), 0u);
    EXPECT_EQ(v->nAllocated, 6u);  // kept for reuse
    QObjectVector_Delete(v);
}

TEST_F(QObjectVectorTest, GrowthKeepsElementsInPlace) {
    QObjectVector* v = QObjectVector_New(sizeof(Rec), 4, 1, 3, 0);
    std::vector<Rec*> made;
    for (int i = 0; i < 20; ++i) made.push_back(NewRec(v, i));
    for (int i = 0; i < 20; ++i) {
        // The same pointers come back after growth from 1 to 22 slots (1 + 3 * 7), so growing did
        // not move any block made here.
        EXPECT_EQ(QObjectVector_GetElement(v, i), made[i]);
        EXPECT_EQ(made[i]->value, i);
    }
    EXPECT_EQ(v->nAllocated, 22u);
    QObjectVector_Delete(v);
}

TEST_F(QObjectVectorTest, MapReadsCountOnceAndSortRenumbers) {
    QObjectVector* v = QObjectVector_New(sizeof(Rec), 4, 4, 4, 0);
    for (int x : {3, 1, 2}) NewRec(v, x);
    struct Ctx {
        QObjectVector* v;
        int calls;
    } ctx{v, 0};
    QObjectVector_Map(
        v,
        [](void*, void* user) {
            auto* c = static_cast<Ctx*>(user);
            ++c->calls;
            NewRec(c->v, 0);  // elements added during the walk are not visited
        },
        &ctx);
    // Map walks only the count taken at its start, three, although each call adds an element; the
    // three added are removed next.
    EXPECT_EQ(ctx.calls, 3);
    while (QObjectVector_GetSize(v) > 3) QObjectVector_DeleteElementByIndex(v, 3);
    QObjectVector_QSort(v, [](const void* a, const void* b) -> int {
        // The comparator gets pointers to element pointers, so QSort orders the table of elements
        // rather than the element bytes.
        return (*static_cast<Rec* const*>(a))->value - (*static_cast<Rec* const*>(b))->value;
    });
    EXPECT_EQ(Values(v), (std::vector<int32_t>{1, 2, 3}));
    // Removal by pointer still finds the right element after the sort.
    QObjectVector_DeleteElement(v, QObjectVector_GetElement(v, 0));
    // Removing value 1 at index 0 moves the last element, 3, into its slot; the right slot is
    // found only because the sort rewrote the index words.
    EXPECT_EQ(Values(v), (std::vector<int32_t>{3, 2}));
    QObjectVector_Delete(v);
}

TEST(QObjectVectorDeathTest, MisuseIsFatal) {
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"deleted twice",
         [] {
             QObjectVector* v = QObjectVector_New(8, 4, 2, 2, 0);
             void* e = QObjectVector_NewElement(v);
             QObjectVector_NewElement(v);
             QObjectVector_DeleteElement(v, e);
             QObjectVector_DeleteElement(v, e);
         },
         "not in use"},
        {"full without growth",
         [] {
             // One slot and a growth step of 0, so the second element cannot be made.
             QObjectVector* v = QObjectVector_New(8, 4, 1, 0, 0);
             QObjectVector_NewElement(v);
             QObjectVector_NewElement(v);
         },
         "cannot grow"},
        {"index past count",
         [] {
             QObjectVector* v = QObjectVector_New(8, 4, 2, 2, 0);
             // Two slots are allocated but none is in use, so index 0 is already past the count.
             QObjectVector_GetElement(v, 0);
         },
         "index 0 is past"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case runs in a child process that must exit with code 1 and print text matching the
        // message pattern; its vectors are not deleted since the child ends.
        EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), k.message);
    }
}

}  // namespace
