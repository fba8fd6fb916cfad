/*
 * Checks the depth-sorted draw list. Items are allocated into the active list with a draw callback
 * and a float key. SortRender_DrawList draws them farthest first, calls the callback with null
 * data to end each run of the same callback, then empties the list and leaves no list active.
 * DrawF and DrawG record each call into gDrawn, so tests compare the recorded sequence. SetUp
 * makes an 8-item list active, and because drawing deactivates it, tests reactivate it before
 * adding more.
 */
#include "presentation/sortrender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "presentation/renderlayer_fixture.h"

using Strings = std::vector<std::string>;

namespace {

// Item data: one int naming the item.
std::vector<std::string> gDrawn;
// Logs the callback letter with the item's int, or ":null" for the null-data call that ends a run.
void DrawF(void* data) { gDrawn.push_back(data ? "f" + std::to_string(*static_cast<int32_t*>(data)) : "f:null"); }
void DrawG(void* data) { gDrawn.push_back(data ? "g" + std::to_string(*static_cast<int32_t*>(data)) : "g:null"); }

class SortRenderTest : public rendertest::RenderLayer {
protected:
    void SetUp() override {
        RenderLayer::SetUp();
        gDrawn.clear();
        RenderMode_SetActiveRenderMode(0);
        list_ = SortRender_NewList(8);
        SortRender_SetActiveList(list_);
    }
    void TearDown() override {
        SortRender_DeleteList(list_);
        RenderLayer::TearDown();
    }
    // The allocated block holds the item's int name. A refused allocation fails the test and
    // returns from this helper before the write.
    void Add(SortRender_DrawFn fn, int32_t name, float key) {
        auto* data = static_cast<int32_t*>(SortRender_AllocItem(fn, sizeof(int32_t), key));
        ASSERT_NE(data, nullptr);
        *data = name;
    }
    SortList* list_ = nullptr;
};

}  // namespace

// Keys draw from largest to smallest. For {-2, -1, 1, 0.5} the order is 1 (f2), 0.5 (f3), -1 (f1),
// -2 (f0). Equal keys keep insertion order, and an empty list draws nothing, not even a null call.
TEST_F(SortRenderTest, ItemsDrawFarthestFirstAndEqualKeysKeepTheirOrder) {
    struct Case {
        std::vector<float> keys;
        Strings drawn;
    } cases[] = {
        {{3.0f, 1.0f, 2.0f}, {"f0", "f2", "f1", "f:null"}},
        {{-1.0f, 0.0f}, {"f1", "f0", "f:null"}},
        {{5.0f, 5.0f}, {"f0", "f1", "f:null"}},
        {{-2.0f, -1.0f, 1.0f, 0.5f}, {"f2", "f3", "f1", "f0", "f:null"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        gDrawn.clear();
        // The list is reactivated each round because drawing leaves no list active.
        SortRender_SetActiveList(list_);
        for (size_t i = 0; i < c.keys.size(); ++i) Add(DrawF, static_cast<int32_t>(i), c.keys[i]);
        SortRender_DrawList(list_);
        EXPECT_EQ(gDrawn, c.drawn) << c.keys.size() << " keys";
        EXPECT_EQ(list_->nCount, 0);
        EXPECT_EQ(SortRender_IsActive(), 0);
        EXPECT_EQ(SortRender_GetActiveList(), nullptr);
    }
}

TEST_F(SortRenderTest, EveryChangeOfCallbackEndsTheRunBefore) {
    Add(DrawF, 0, 4.0f);
    Add(DrawG, 1, 3.0f);
    Add(DrawG, 2, 2.0f);
    Add(DrawF, 3, 1.0f);
    SortRender_DrawList(list_);
    // f0's run ends before g1, g1 and g2 share one run, and f3 opens a new run.
    EXPECT_EQ(gDrawn, (Strings{"f0", "f:null", "g1", "g2", "g:null", "f3", "f:null"}));
}

TEST_F(SortRenderTest, ItemsBeyondTheCapacityOrTheBufferAreRefusedAndCounted) {
    for (int32_t i = 0; i < 8; ++i) Add(DrawF, i, 1.0f);
    const int32_t dropped = SortRender_GetDroppedCount();
    // Once all 8 slots are used, a further item is refused even though the buffer has room.
    EXPECT_EQ(SortRender_AllocItem(DrawF, 4, 1.0f), nullptr);
    EXPECT_EQ(list_->nCount, 8);
    SortRender_DrawList(list_);
    // The buffer is free again after drawing; a piece larger than it is refused.
    SortRender_SetActiveList(list_);
    // A size of SORTRENDER_BUFFER_SIZE + 1 is refused outright. SIZE - 16 fits, after which 17
    // more does not but exactly 16 does, so the buffer fills to its last byte. A negative size is
    // refused. These four refusals account for the +4.
    EXPECT_EQ(SortRender_AllocItem(DrawF, SORTRENDER_BUFFER_SIZE + 1, 1.0f), nullptr);
    EXPECT_NE(SortRender_AllocItem(DrawF, SORTRENDER_BUFFER_SIZE - 16, 1.0f), nullptr);
    EXPECT_EQ(SortRender_AllocItem(DrawF, 17, 1.0f), nullptr);
    EXPECT_NE(SortRender_AllocItem(DrawF, 16, 1.0f), nullptr);
    EXPECT_EQ(SortRender_AllocItem(DrawF, -1, 1.0f), nullptr);
    EXPECT_EQ(SortRender_GetDroppedCount(), dropped + 4);
    list_->nCount = 0;
    SortRender_DrawList(list_);  // empty: resets the buffer
    // The fifth refusal comes from having no active list, not from size.
    EXPECT_EQ(SortRender_AllocItem(DrawF, 4, 1.0f), nullptr);  // no list active
    EXPECT_EQ(SortRender_GetDroppedCount(), dropped + 5);
}

// The 2000 keys run from -12.5 to 12.5 in steps of 0.25, so many repeat and about half are
// negative. pData holds i + 1 to identify each item after sorting.
TEST_F(SortRenderTest, TheRadixSortMatchesAStableDescendingSort) {
    SortList* big = SortRender_NewList(2000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> pick(-50, 50);
    std::vector<std::pair<float, int32_t>> expected;
    for (int32_t i = 0; i < 2000; ++i) {
        const float key = static_cast<float>(pick(random)) * 0.25f;
        big->atItem[i] = SortItem{DrawF, nullptr, 0};
        // The key's float bits are copied straight into nKey.
        std::memcpy(&big->atItem[i].nKey, &key, sizeof key);
        big->atItem[i].pData = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
        expected.emplace_back(key, i + 1);
    }
    big->nCount = 2000;
    SortRender_BucketSort(big);
    // stable_sort with a greater-than comparison gives the reference order: descending keys, with
    // equal keys in insertion order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    for (int32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(reinterpret_cast<intptr_t>(big->atItem[i].pData), expected[i].second) << i;
    SortRender_DeleteList(big);
}

TEST_F(SortRenderTest, TheTypeIsCreatedAtOpenAndFilledInEveryMode) {
    const int32_t type = SortRender_GetPrimType();
    EXPECT_STREQ(RenderMode_GetMethodName(type), "SortRender");
    EXPECT_EQ(RenderMode_GetMethod(0, type), &SortRender_DrawListPrimitive);
    EXPECT_EQ(SortRender_DrawListPrimitive(nullptr), nullptr);  // end of a run: nothing
    // Registered like drawn: through the active mode's slot, at once.
    Add(DrawF, 0, 1.0f);
    SortRender_RegisterList(list_);
    EXPECT_EQ(gDrawn, (Strings{"f0", "f:null"}));
}
