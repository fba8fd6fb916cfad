// The action list: a stable order of the tick's items, scrolling, items that
// leave and come back, the six slots and the pause of the list.
#include "ui/hud/actionmenuscreen.h"

#include <vector>

#include "foundation/qreference.h"
#include "ui/hud/hud_fixture.h"

namespace {

// The list is built under HudTest's holder, alongside seven plain owner tasks, one more than the
// six slots.
class ActionMenuScreenTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        list_ = QTask_NewFn(holder_, ActionMenuScreen_GetQTaskType(), nullptr);
        for (QTask*& owner : owners_) owner = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);
    }
    // Registers the owners, then the tick's update.
    void Tick(std::initializer_list<int32_t> owners) {
        // Owners are registered in the given order, and then the tick's update builds the shown
        // order.
        for (int32_t i : owners) ActionMenuScreen_RegisterActionItem(list_, owners_[i], nullptr, nullptr);
        ActionMenuScreen_Update(list_);
    }
    // The order shown, as owner indices.
    std::vector<int32_t> Shown() const {
        // anOrder is mapped through atItem to each owner task and then back to its index in
        // owners_; a deleted owner, set to nullptr, matches none of them.
        std::vector<int32_t> order;
        const auto* m = reinterpret_cast<const ActionMenuScreen*>(list_);
        for (int32_t i = 0; i < m->nOrder; ++i) {
            const QTask* owner = QReference_GetQTask(m->atItem[m->anOrder[i]].ptOwner);
            for (int32_t k = 0; k < 7; ++k)
                if (owners_[k] == owner) order.push_back(k);
        }
        return order;
    }

    QTask* list_ = nullptr;
    QTask* owners_[7] = {};
};

TEST_F(ActionMenuScreenTest, AScrollOfOneOrFiveShowsTheNextItemFirst) {
    // Scrolling by 1 and by 5 give the same result, showing the next item first, and ClearHistory
    // resets the list between the two passes.
    for (int32_t amount : {1, 5}) {
        ActionMenuScreen_ClearHistory(list_);
        Tick({0, 1, 2});
        Tick({0, 1, 2});
        EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(ActionMenuScreen_IsFirstActionItem(list_, owners_[0], nullptr), 1);
        ActionMenuScreen_Scroll(amount);
        Tick({0, 1, 2});
        EXPECT_EQ(Shown(), (std::vector<int32_t>{1, 2, 0})) << amount;
        Tick({0, 1, 2});
        EXPECT_EQ(ActionMenuScreen_IsFirstActionItem(list_, owners_[1], nullptr), 1);
        EXPECT_EQ(ActionMenuScreen_IsFirstActionItem(list_, owners_[0], nullptr), 0);
    }
}

TEST_F(ActionMenuScreenTest, AScrollBackShowsTheLastItemFirst) {
    Tick({0, 1, 2});
    // Scrolling by -1 rotates the other way and shows the last item first.
    ActionMenuScreen_Scroll(-1);
    Tick({0, 1, 2});
    EXPECT_EQ(Shown(), (std::vector<int32_t>{2, 0, 1}));
}

TEST_F(ActionMenuScreenTest, AnItemThatLeavesComesBackAtTheEnd) {
    Tick({0, 1, 2});
    // Owner 1, missing from this tick, is dropped from the list. When it returns, even registered
    // first in the tick, it goes to the end and the others keep their order.
    Tick({0, 2});
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 2}));
    Tick({1, 0, 2});
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(ActionMenuScreenTest, ASeventhItemIsDropped) {
    // Each of the six slots accepts an item and returns 1, and the seventh owner is refused with
    // 0. The same owner with a new key also counts as a new item and is refused too.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ActionMenuScreen_RegisterActionItem(list_, owners_[i], nullptr, nullptr), 1);
    EXPECT_EQ(ActionMenuScreen_RegisterActionItem(list_, owners_[6], nullptr, nullptr), 0);
    // The same owner with another key is another item.
    EXPECT_EQ(ActionMenuScreen_RegisterActionItem(list_, owners_[0], nullptr, &list_), 0);
    ActionMenuScreen_Update(list_);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ActionMenuScreenTest, SlotsAreAnsweredOnlyInRangeAndWhileRegistered) {
    int marker = 0;
    ActionMenuScreen_RegisterActionItem(list_, owners_[3], owners_[4], &marker);
    QTask* owner = nullptr;
    QTask* target = nullptr;
    const void* key = nullptr;
    // Slots -1 and 6 are out of range and return 0. Slot 0 answers with the owner, target and key
    // as registered, with no update needed.
    EXPECT_EQ(ActionMenuScreen_GetCurrentItem(list_, -1, &owner, &target, &key), 0);
    EXPECT_EQ(ActionMenuScreen_GetCurrentItem(list_, 6, &owner, &target, &key), 0);
    ASSERT_EQ(ActionMenuScreen_GetCurrentItem(list_, 0, &owner, &target, &key), 1);
    EXPECT_EQ(owner, owners_[3]);
    EXPECT_EQ(target, owners_[4]);
    EXPECT_EQ(key, &marker);
    // After ClearHistory no slot answers.
    ActionMenuScreen_ClearHistory(list_);
    for (int32_t slot = 0; slot < ACTIONMENUSCREEN_ITEMS; ++slot)
        EXPECT_EQ(ActionMenuScreen_GetCurrentItem(list_, slot, nullptr, nullptr, nullptr), 0);
}

TEST_F(ActionMenuScreenTest, ANoDrawTimeoutHidesTheSelectionForItsUpdates) {
    Tick({0});
    // With a timeout of 10, the first item is not reported for the next 9 updates and is reported
    // on the 10th.
    ActionMenuScreen_SetNoDrawTimeout(list_, 10);
    for (int32_t i = 0; i < 9; ++i) {
        Tick({0});
        EXPECT_EQ(ActionMenuScreen_IsFirstActionItem(list_, owners_[0], nullptr), 0) << i;
    }
    Tick({0});
    EXPECT_EQ(ActionMenuScreen_IsFirstActionItem(list_, owners_[0], nullptr), 1);
}

TEST_F(ActionMenuScreenTest, ADeletedOwnersSlotIsTakenByTheNextItem) {
    for (int32_t i = 0; i < 6; ++i) ActionMenuScreen_RegisterActionItem(list_, owners_[i], nullptr, nullptr);
    // Deleting owner 2 frees its slot, so the next registration takes slot 2 even though all six
    // slots were full.
    QTask_Delete(owners_[2]);
    owners_[2] = nullptr;
    EXPECT_EQ(ActionMenuScreen_RegisterActionItem(list_, owners_[6], nullptr, nullptr), 1);
    QTask* owner = nullptr;
    ASSERT_EQ(ActionMenuScreen_GetCurrentItem(list_, 2, &owner, nullptr, nullptr), 1);
    EXPECT_EQ(owner, owners_[6]);
}

TEST_F(ActionMenuScreenTest, TheLiveListIsTheDoorsAnswerUntilDeleted) {
    // The lookup returns the live list and nullptr once it has been deleted; the draw event is a
    // defined event.
    EXPECT_EQ(ActionMenuScreen_GetQTask(), list_);
    EXPECT_NE(ActionMenuScreen_GetDrawActionItemQTaskEvent(), QTASK_EVENT_NULL);
    QTask_Delete(list_);
    EXPECT_EQ(ActionMenuScreen_GetQTask(), nullptr);
}

}  // namespace
