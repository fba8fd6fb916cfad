// Menu items: the finders over a container's children, the activation handler,
// keyboard and program focus moves, push buttons, and the start-up
// registrations of the item framework.
#include "ui/computer/menuitem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/statictilemap.h"
#include "ui/computer/item_fixture.h"
#include "ui/computer/pushbutton.h"
#include "ui/computer/sync.h"

namespace {

using itemtest::Log;
using Strings = std::vector<std::string>;

class MenuItemTest : public itemtest::ItemFixture {};

// Looks up each framework type and event by its registered name, so a registration missing at
// start-up or made under another name fails here. PushButton must also derive from MenuItem.
TEST_F(MenuItemTest, FrameworkIsRegisteredAtStartUp) {
    const QTaskType item = QTask_GetQTaskTypeSafe("MenuItem");
    EXPECT_EQ(item, MenuItem_GetQTaskType());
    EXPECT_NE(item, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(QTask_GetQTaskTypeSafe("MenuItemTask"), MenuItemQTask_GetQTaskType());
    EXPECT_NE(QTask_GetQTaskTypeSafe("Sync"), QTASK_TYPE_UNDEFINED);
    ASSERT_EQ(QTask_GetQTaskTypeSafe("PushButton"), PushButton_GetQTaskType());
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(PushButton_GetQTaskType(), item));
    struct Event {
        QTaskEvent nEvent;
        const char* zName;
    };
    // Each event must be registered (not QTASK_EVENT_NULL) and must carry exactly the name listed
    // beside it. The name is streamed into the failure message to show which event broke.
    for (const Event& e : {Event{MenuItem_GetGetMenuItemQTaskEvent(), "GetMenuItem"},
                           Event{MenuItem_GetActivateMenuItemQTaskEvent(), "ActivateMenuItem"},
                           Event{MenuItem_GetUpdateActiveMenuItemQTaskEvent(), "UpdateActiveMenuItem"},
                           Event{MenuItemQTask_GetMenuItemInputQTaskEvent(), "MenuItem Input"},
                           Event{MenuItemQTask_GetRegisterHitboxQTaskEvent(), "Register Hitbox"},
                           Event{Sync_GetRegisterDirtyRectangleQTaskEvent(), "RegisterDirtyRectangle"},
                           Event{Sync_GetRedrawDirtyRectangleQTaskEvent(), "RedrawDirtyRectangle"}}) {
        ASSERT_NE(e.nEvent, QTASK_EVENT_NULL) << e.zName;
        EXPECT_STREQ(QTask_GetQTaskEventName(e.nEvent), e.zName);
    }
}

TEST_F(MenuItemTest, FindersWalkTheItemsAmongTheChildren) {
    MenuItem* one = Item(1);
    // A plain child among the items, so the finders must skip children that are not menu items.
    QTask_NewFn(container_, QTask_GetBaseQTaskType(), nullptr);  // not an item
    MenuItem* twoA = Item(2);
    MenuItem* twoB = Item(2);
    EXPECT_EQ(MenuItem_GetFirstMenuItem(container_), one);
    // There are two items with id 2, and the lookup returns twoB, the one created after twoA.
    EXPECT_EQ(MenuItem_GetMenuItem(container_, 2), twoB);  // the later in child order
    EXPECT_EQ(MenuItem_GetMenuItem(container_, 5), nullptr);
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), nullptr);
    one->isActive = 1;
    twoA->isActive = 1;
    // Items 1 and 2 are both flagged active, and the lookup answers twoA, not the first item, one.
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container_), twoA);

    // Only the low byte of the value counts: 0x101 keeps 0x01, so both items with id 2 read
    // isDisabled 1 and item 1 is untouched.
    MenuItem_Disable(container_, 2, 0x101);  // the low byte
    EXPECT_EQ(twoA->isDisabled, 1);
    EXPECT_EQ(twoB->isDisabled, 1);
    EXPECT_EQ(one->isDisabled, 0);
}

TEST_F(MenuItemTest, ActivationNamingAnotherItemClearsHighlightAndRunsCallback) {
    MenuItem* item = Item(1);
    item->isActive = 1;
    // Activating with an id other than the item's own drops both its flags, and the callback still
    // runs once. Each Heards entry pairs the item that heard with the id the activation names,
    // here "1:2".
    MenuItem_Activate(&item->tQTask, 2);
    EXPECT_EQ(item->isActive, 0);
    EXPECT_EQ(item->isActivating, 0);
    EXPECT_EQ(itemtest::ItemFixture::Heards(), (Strings{"1:2"}));
}

TEST_F(MenuItemTest, DisabledItemNamedLosesHighlightAndKeepsActivating) {
    MenuItem* item = Item(1);
    item->isActivating = 1;
    item->isActive = 1;
    item->isDisabled = 1;
    // The item names itself but is disabled. isActive is cleared, the earlier isActivating
    // survives, and the callback is still logged once.
    MenuItem_Activate(&item->tQTask, 1);
    EXPECT_EQ(item->isActive, 0);
    EXPECT_EQ(item->isActivating, 1);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(MenuItemTest, MoveToAnIdActivatesItAndTellsThePreviousOne) {
    MenuItem* one = Item(1);
    MenuItem* two = Item(2);
    one->isActive = 1;
    // Moving to id 2 returns 1. Item 2 hears the move first, then the previously active item 1
    // hears it, which clears its highlight.
    EXPECT_EQ(MenuItem_Move(container_, 2), 1);
    EXPECT_EQ(two->isActivating, 1);
    EXPECT_EQ(one->isActive, 0);
    EXPECT_EQ(itemtest::ItemFixture::Heards(), (Strings{"2:2", "1:2"}));
}

TEST_F(MenuItemTest, MoveWithNothingActiveTakesTheFirstItemWhateverTheCode) {
    // With no item active the code is not examined. Even 0 and -9, which are fatal when an item is
    // active, land on the first item.
    for (int32_t code : {int32_t{0}, int32_t{MENUITEM_MOVE_UP}, int32_t{-9}}) {
        QTask_DeleteChildren(container_);
        MenuItem* first = Item(1);
        Item(2);
        EXPECT_EQ(MenuItem_Move(container_, code), 1) << code;
        EXPECT_EQ(first->isActivating, 1) << code;
    }
    // The first item is not tested for isDisabled: the move reports success,
    // and the item itself refuses the activation.
    QTask_DeleteChildren(container_);
    Log().clear();
    // The third argument makes item 1 disabled. Move still answers 1 and the callback runs, but
    // isActivating stays 0.
    MenuItem* first = Item(1, {}, 1);
    EXPECT_EQ(MenuItem_Move(container_, MENUITEM_MOVE_DOWN), 1);
    EXPECT_EQ(itemtest::ItemFixture::Heards(), (Strings{"1:1"}));
    EXPECT_EQ(first->isActivating, 0);
}

TEST_F(MenuItemTest, MovesThatReachNoItemAnswerZero) {
    struct Case {
        const char* zWhat;
        int32_t nTarget;
        // Neighbour ids in the order up, down, left, right, with 0 meaning no neighbour in that
        // direction.
        std::vector<int32_t> anLinks;  // of the active item 1
        int32_t isTwoDisabled;
    };
    // Each case fails in a different way, yet all must return 0, call no callback and leave item 1
    // highlighted.
    const Case cases[] = {
        {"id naming no item", 9, {0, 0, 0, 0}, 0},
        {"id of a disabled item", 2, {0, 0, 0, 0}, 1},
        {"no neighbour", MENUITEM_MOVE_LEFT, {0, 2, 0, 0}, 0},
        {"neighbour naming no item", MENUITEM_MOVE_DOWN, {0, 7, 0, 0}, 0},
        {"disabled neighbour at the end of the line", MENUITEM_MOVE_RIGHT, {0, 0, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        QTask_DeleteChildren(container_);
        Log().clear();
        MenuItem* one = Item(1, c.anLinks);
        Item(2, {}, c.isTwoDisabled);
        one->isActive = 1;
        EXPECT_EQ(MenuItem_Move(container_, c.nTarget), 0) << c.zWhat;
        EXPECT_TRUE(Log().empty()) << c.zWhat;
        EXPECT_EQ(one->isActive, 1) << c.zWhat;
    }
}

TEST_F(MenuItemTest, RingOfDisabledItemsEndsTheWalk) {
    // All three items are disabled and linked downward in a circle, 1 to 2 to 3 to 1. The walk
    // past disabled items comes back to its start and must stop with 0 rather than loop.
    MenuItem* one = Item(1, {0, 2, 0, 0}, 1);
    Item(2, {0, 3, 0, 0}, 1);
    Item(3, {0, 1, 0, 0}, 1);
    one->isActive = 1;  // disabled after it was highlighted
    EXPECT_EQ(MenuItem_Move(container_, MENUITEM_MOVE_DOWN), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(MenuItemTest, LinkToItselfHearsTheActivationTwice) {
    MenuItem* one = Item(1, {1, 0, 0, 0});
    one->isActive = 1;
    // Item 1 links up to itself. It hears the activation once as the target and once as the item
    // losing focus, and it ends up activating.
    EXPECT_EQ(MenuItem_Move(container_, MENUITEM_MOVE_UP), 1);
    EXPECT_EQ(itemtest::ItemFixture::Heards(), (Strings{"1:1", "1:1"}));
    EXPECT_EQ(one->isActivating, 1);
}

TEST_F(MenuItemTest, DirectionBitOnTheNamedItemMovesInBitOrder) {
    // Up and right pressed together: up is tried first.
    MenuItem* one = Item(1, {2, 0, 0, 3});
    MenuItem* two = Item(2);
    MenuItem* three = Item(3);
    one->isActive = 1;
    MenuItemActivation r{};
    r.nID = 1;
    r.nPressed = MENUITEM_INPUT_UP | MENUITEM_INPUT_RIGHT;
    // The activation names item 1 itself with direction bits pressed, so the handler turns it into
    // a move rather than a plain activation.
    QTask_TriggerQTaskEvent(&one->tQTask, MenuItem_GetActivateMenuItemQTaskEvent(), &r);
    EXPECT_EQ(two->isActivating, 1);
    EXPECT_EQ(three->isActivating, 0);
    EXPECT_EQ(one->isActivating, 0);
    // Only the move's own activations reached callbacks.
    EXPECT_EQ(itemtest::ItemFixture::Heards(), (Strings{"2:2", "1:2"}));
}

TEST_F(MenuItemTest, IllegalDirectionWithAnActiveItemIsFatal) {
    MenuItem* one = Item(1);
    one->isActive = 1;
    // EXPECT_DEATH runs the call in a child process. The parentheses and the dot are escaped
    // because the pattern is a regular expression.
    EXPECT_DEATH(MenuItem_Move(container_, -5), "MenuItem_Move\\(\\) called with illegal direction parameter\\.");
    EXPECT_DEATH(MenuItem_Move(container_, 0), "illegal direction parameter");
}

TEST_F(MenuItemTest, UpdatePassesDownAndSettlesTheFlags) {
    MenuItem* outer = Item(1);
    // inner is made under outer, so the update event sent to the container's children has to reach
    // it through outer.
    MenuItem* inner = Item(2, {}, 0, nullptr, &outer->tQTask);
    outer->isActivating = 1;
    inner->isActivating = 1;
    inner->isActive = 1;
    // Each item with isActivating set becomes active, and the flag is cleared.
    QTask_TriggerQTaskEventChildren(container_, MenuItem_GetUpdateActiveMenuItemQTaskEvent(), nullptr);
    EXPECT_EQ(outer->isActive, 1);
    EXPECT_EQ(outer->isActivating, 0);
    EXPECT_EQ(inner->isActive, 1);
    EXPECT_EQ(inner->isActivating, 0);
    // Without isActivating the update leaves isActive as it is.
    QTask_TriggerQTaskEventChildren(container_, MenuItem_GetUpdateActiveMenuItemQTaskEvent(), nullptr);
    EXPECT_EQ(outer->isActive, 1);
}

TEST_F(MenuItemTest, PushButtonTakesItsHitBoxFromItsText) {
    // The Text sits at 10.7, 20.9, and the hit box comes out at the whole numbers 10 and 20.
    Text* text = Text_New(nullptr, 10.7f, 20.9f, "");  // no font: a box of no extent at (10, 20)
    PushButton* withText = PushButton_New(container_, 1, 0, 0, 0, 0, 0, itemtest::LogActivation, text);
    PushButton* without = PushButton_New(container_, 2, 0, 0, 0, 0, 0, itemtest::LogActivation, nullptr);
    ASSERT_NE(withText, nullptr);
    EXPECT_EQ(withText->tMenuItem.nID, 1);
    EXPECT_EQ(withText->tMenuItem.pfActivate, itemtest::LogActivation);

    // One input at the text's corner, then one container tick, registers the boxes and hit-tests
    // that point.
    Feed(10, 20, 0);
    Run();
    EXPECT_EQ(withText->tHitbox.ptMenuItem, &withText->tMenuItem);
    EXPECT_EQ(withText->tHitbox.vX, 10.0f);
    EXPECT_EQ(withText->tHitbox.vY, 20.0f);
    // The button built without text leaves its hit box empty, so the pointer at the same point
    // never activates it.
    EXPECT_EQ(without->tHitbox.ptMenuItem, nullptr);  // registered nothing
    EXPECT_EQ(withText->tMenuItem.isActivating, 1);
    EXPECT_EQ(without->tMenuItem.isActivating, 0);

    // The container and its buttons are deleted before the Text the first button was given.
    QTask_Delete(container_);
    container_ = nullptr;
    Text_Delete(text);  // the button does not own it
}

}  // namespace
