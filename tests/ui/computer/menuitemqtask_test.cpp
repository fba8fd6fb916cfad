// Menu item container: the tick that turns the input into one broadcast
// activation, the hit boxes embedded in the items, program activation.
#include "ui/computer/menuitemqtask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/computer/item_fixture.h"

namespace {

using itemtest::Box;
using itemtest::Heard;
using itemtest::Log;
using Strings = std::vector<std::string>;

class MenuItemQTaskTest : public itemtest::ItemFixture {};

TEST_F(MenuItemQTaskTest, IdleWithNothingActiveBroadcastsNothing) {
    // The box covers the origin, where the never-fed input points.
    BoxedItem(1, Box{0, 0, 10, 10});
    Run();
    Run();
    EXPECT_TRUE(Log().empty());
}

TEST_F(MenuItemQTaskTest, FirstInputCountsAsMovementFromTheOrigin) {
    MenuItem* item = BoxedItem(1, Box{0, 0, 10, 10});
    Feed(5, 5, 0);
    Run();
    ASSERT_EQ(Log().size(), 1u);
    const MenuItemActivation& r = Log()[0].r;
    EXPECT_EQ(r.nID, 1);
    EXPECT_EQ(r.nDX, 5);
    EXPECT_EQ(r.nDY, 5);
    EXPECT_EQ(r.nX, 5);
    EXPECT_EQ(r.nY, 5);
    EXPECT_EQ(item->isActivating, 1);
    EXPECT_EQ(item->isActive, 0);
    Run();  // the update at its start makes it the highlighted item
    EXPECT_EQ(item->isActive, 1);
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), item);
}

TEST_F(MenuItemQTaskTest, BoxEdgesAreInclusiveAfterTruncation) {
    // Truncated: x 10..16, y 20..23.
    BoxedItem(7, Box{10.7f, 20.2f, 5.6f, 3.5f});
    struct Case {
        int32_t x, y;
        bool isInside;
    };
    for (const Case& c : {Case{16, 23, true}, Case{10, 20, true}, Case{13, 21, true}, Case{17, 23, false},
                          Case{16, 24, false}, Case{9, 20, false}, Case{10, 19, false}}) {
        Log().clear();
        Feed(0, 0, 0);  // a zeroed record first: the pointer counts as moved
        Feed(c.x, c.y, 0);
        Run();
        ASSERT_EQ(Log().size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(Log()[0].r.nID, c.isInside ? 7 : 0) << c.x << "," << c.y;
    }
}

TEST_F(MenuItemQTaskTest, OverlappingBoxesAreAllBroadcastAndTheLaterIsReported) {
    MenuItem* a = BoxedItem(1, Box{0, 0, 20, 20});
    MenuItem* b = BoxedItem(2, Box{10, 10, 20, 20});
    Feed(15, 15, 0);
    Run();
    // Each broadcast reaches every item, in list order.
    EXPECT_EQ(Heards(), (Strings{"1:1", "2:1", "1:2", "2:2"}));
    // The first keeps its isActivating through the second broadcast.
    EXPECT_EQ(a->isActivating, 1);
    EXPECT_EQ(b->isActivating, 1);
    QTask_TriggerQTaskEventChildren(container_, MenuItem_GetUpdateActiveMenuItemQTaskEvent(), nullptr);
    EXPECT_EQ(a->isActive, 1);
    EXPECT_EQ(b->isActive, 1);
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), b);
}

TEST_F(MenuItemQTaskTest, SelectHeldWithoutMovementOrActiveItemRunsTheHitTest) {
    BoxedItem(3, Box{0, 0, 10, 10});
    // Still and idle: nothing.
    Feed(5, 5, 0);
    Feed(5, 5, 0);
    Run();
    EXPECT_TRUE(Log().empty());
    // Still with a select held: the hit test.
    Feed(5, 5, MENUITEM_INPUT_SELECT);
    Feed(5, 5, MENUITEM_INPUT_SELECT);
    Run();
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].r.nID, 3);
    EXPECT_EQ(Log()[0].r.nButtons, MENUITEM_INPUT_SELECT);
    EXPECT_EQ(Log()[0].r.nPressed, 0);
}

TEST_F(MenuItemQTaskTest, ItemWithoutBoxIsReachedOnlyByKeysOrProgram) {
    MenuItem* item = Item(4);
    Feed(0, 0, 0);
    Feed(1, 1, 0);
    Run();  // moved, but over no box: a broadcast naming nothing
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].r.nID, 0);
    EXPECT_EQ(item->isActivating, 0);

    Log().clear();
    MenuItem_Activate(container_, 4);  // takes it at once
    EXPECT_EQ(item->isActivating, 1);
    Run();  // completes the change and re-broadcasts it
    EXPECT_EQ(item->isActive, 1);
    EXPECT_EQ(Heards(), (Strings{"4:4", "4:4"}));

    // And by keys: with nothing active, a move reaches the first item.
    item->isActive = 0;
    item->isActivating = 0;
    EXPECT_EQ(MenuItem_Move(container_, MENUITEM_MOVE_DOWN), 1);
    EXPECT_EQ(item->isActivating, 1);
}

TEST_F(MenuItemQTaskTest, NewlyPressedDirectionMovesAlongLinksSkippingDisabled) {
    MenuItem* first = Item(1, {0, 2, 0, 0});
    MenuItem* skipped = Item(2, {1, 3, 0, 0}, 1);
    MenuItem* last = Item(3, {2, 0, 0, 0});
    MenuItem_Activate(container_, 1);
    Run();
    ASSERT_EQ(first->isActive, 1);

    Log().clear();
    Feed(0, 0, MENUITEM_INPUT_DOWN);
    Run();
    // The highlighted item took the key: no callback of its own for it, the
    // focus went on past the disabled item.
    for (const Heard& h : Log()) EXPECT_FALSE(h.nItem == 1 && h.r.nPressed != 0);
    EXPECT_EQ(first->isActive, 0);
    EXPECT_EQ(skipped->isActivating, 0);
    EXPECT_EQ(last->isActivating, 1);
    EXPECT_EQ(last->isActive, 0);  // not yet
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), nullptr);

    Feed(0, 0, MENUITEM_INPUT_DOWN);  // still held, no longer new
    Run();
    EXPECT_EQ(last->isActive, 1);
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), last);
}

TEST_F(MenuItemQTaskTest, CallbackSeesItsHighlightingAndItsClick) {
    MenuItem* item = BoxedItem(5, Box{0, 0, 10, 10});
    BoxedItem(6, Box{20, 0, 10, 10});
    Feed(5, 5, 0);
    Run();
    ASSERT_EQ(Log()[0].nItem, 5);
    EXPECT_EQ(Log()[0].isActivating, 1);  // the highlighting moment
    EXPECT_EQ(Log()[0].isActive, 0);

    Log().clear();
    Feed(5, 5, 0);
    Run();  // idle: the active item again, no longer a new highlight
    ASSERT_EQ(Log()[0].nItem, 5);
    EXPECT_EQ(Log()[0].r.nID, 5);
    EXPECT_EQ(Log()[0].isActive, 1);
    EXPECT_EQ(Log()[0].r.nPressed, 0);

    Log().clear();
    Feed(5, 5, MENUITEM_INPUT_SELECT);
    Run();
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].nItem, 5);
    EXPECT_EQ(Log()[0].r.nID, 5);
    EXPECT_EQ(Log()[0].r.nPressed, MENUITEM_INPUT_SELECT);
    // The other item hears the click too, naming not itself.
    EXPECT_EQ(Log()[1].nItem, 6);
    EXPECT_EQ(Log()[1].r.nID, 5);
    EXPECT_EQ(item->isActivating, 1);
}

TEST_F(MenuItemQTaskTest, PointerOffEveryBoxLeavesNothingActive) {
    MenuItem* item = BoxedItem(1, Box{0, 0, 10, 10});
    Feed(5, 5, 0);
    Run();
    Run();
    ASSERT_EQ(item->isActive, 1);
    Feed(50, 50, 0);
    Run();
    EXPECT_EQ(item->isActive, 0);
    Run();
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), nullptr);
}

TEST_F(MenuItemQTaskTest, NestedContainerAddsItsBoxesToTheOuterList) {
    QTask* inner = MenuItemQTask_New(container_);
    Box box{0, 0, 10, 10};
    MenuItem* item = Item(9, {}, 0, &box, inner);
    Feed(5, 5, 0);
    Run();
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].r.nID, 9);
    EXPECT_EQ(item->isActivating, 1);
}

TEST_F(MenuItemQTaskTest, InputKeepsOnlyTheLastTwoRecords) {
    auto* c = reinterpret_cast<MenuItemQTask*>(container_);
    Feed(1, 2, 3);
    Feed(4, 5, 6);
    Feed(7, 8, 9);
    EXPECT_EQ(c->tPrevInput.nX, 4);
    EXPECT_EQ(c->tPrevInput.nButtons, 6);
    EXPECT_EQ(c->tInput.nY, 8);
    EXPECT_EQ(c->tInput.nButtons, 9);
}

}  // namespace
