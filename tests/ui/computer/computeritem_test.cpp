// The map computer's items: a button's hit box and sprite by state, a text
// item's colour by highlight, and what each draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "computer_fixture.h"
#include "foundation/resource.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "presentation/strip_recorder.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computertextitem.h"
#include "ui/computer/menuitemqtask.h"

namespace {

// Fixture that adds the game's font pack and the computer menu resource to the shared computer
// fixture, and gives each test a fresh item container in container_ to build items in.
class ComputerItemTest : public computertest::ComputerTest {
protected:
    void SetUp() override {
        ComputerTest::SetUp();
        // The game's font pack, as a game loads it before the record.
        fonts_ = Resource_Load("LOCAL:common/fonts/fonts_lo.res", nullptr);
        // The mission is set before the resource is loaded, so the loaded resource carries the
        // overlay that Small() returns.
        GameState_SetGameMission(17);  // the sample's overlay is the broken one
        ComputerMenu_LoadComputerMenuResource();
        // r_ is read only after loading, and the sprite accessors below return addresses inside
        // it, so they are valid only between SetUp and TearDown.
        r_ = ComputerMenu_GetComputerMenuResource();
        container_ = MenuItemQTask_New(holder_);
    }
    void TearDown() override {
        // TearDown runs SetUp in reverse: the container goes first, then the menu resource, then
        // the fonts, and the base fixture last.
        QTask_Delete(container_);
        ComputerMenu_FreeComputerMenuResource();
        Resource_Flush(fonts_);
        ComputerTest::TearDown();
    }
    static void Draw(void* item) {
        // Fires the screen's draw event on one item with no context, so a StripRecorder in scope
        // captures only what that item emits.
        QTask_TriggerQTaskEventNoContext(static_cast<QTask*>(item), Screen_GetDrawQTaskEvent());
    }
    // The sample's three sizes: pointer 6 x 4, hand 4 x 4, broken overlay 2 x 2.
    const QSprite* Pointer() const { return &r_->tPointer; }
    const QSprite* Hand() const { return &r_->tPointerHand; }
    const QSprite* Small() const { return &r_->tOverlay; }

    const ComputerMenuResource* r_ = nullptr;
    QTask* container_ = nullptr;
    void* fonts_ = nullptr;
};

TEST_F(ComputerItemTest, AButtonWithoutCaptionHasItsSpritesBoxAndDrawsNoText) {
    // The font is given but the caption is empty, and that alone is enough for ptText to stay
    // null.
    ComputerButtonItem* b = ComputerButtonItem_New(container_, 5, 0, 0, 0, 0, 0, 30.0f, 40.0f, 0, r_->ptFont1, "",
                                                   Pointer(), Hand(), Hand(), nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ptText, nullptr);
    EXPECT_FLOAT_EQ(b->tHitbox.vX, 30.0f);
    EXPECT_FLOAT_EQ(b->tHitbox.vY, 40.0f);
    // The hit box takes its size from the first sprite passed, the 6 x 4 pointer, and keeps the
    // position given, (30, 40).
    EXPECT_FLOAT_EQ(b->tHitbox.vWidth, 6.0f);
    EXPECT_FLOAT_EQ(b->tHitbox.vHeight, 4.0f);
    // The hit box points back at the item's own menu item, which is how the container maps a hit
    // to its item.
    EXPECT_EQ(b->tHitbox.ptMenuItem, &b->tMenuItem);
    striptest::StripRecorder recorder;
    Draw(b);
    // The sprite strip's first vertex sits at the item's position, (30, 40), with no offset.
    ASSERT_EQ(striptest::gStrips.size(), 1u);  // the sprite alone
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fX, 30.0f);
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fY, 40.0f);
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fZ, 522.48f);
}

TEST_F(ComputerItemTest, ACaptionSitsRightOfTheSpriteAndWidensTheBox) {
    ComputerButtonItem* b = ComputerButtonItem_New(container_, 5, 0, 0, 0, 0, 0, 30.0f, 40.0f, 0, r_->ptFont1,
                                                   "AB", Small(), Small(), Small(), nullptr);
    ASSERT_NE(b->ptText, nullptr);
    const float width = static_cast<float>(Text_GetWidth(b->ptText));
    const float height = static_cast<float>(Text_GetHeight(b->ptText));
    ASSERT_GT(width, 0.0f);
    EXPECT_FLOAT_EQ(b->ptText->fX, 32.0f);
    EXPECT_FLOAT_EQ(b->tHitbox.vWidth, 2.0f + width);
    // The height is the taller of the sprite and the text, for example 2 against a text height of
    // 8 gives 8.
    EXPECT_FLOAT_EQ(b->tHitbox.vHeight, std::max(2.0f, height));
    // Only the hit box follows SetPos, so after the move the box is at (50, 60) while the
    // caption's x is still 32.
    ComputerButtonItem_SetPos(b, 50.0f, 60.0f);
    EXPECT_FLOAT_EQ(b->tHitbox.vX, 50.0f);
    EXPECT_FLOAT_EQ(b->tHitbox.vY, 60.0f);
    EXPECT_FLOAT_EQ(b->ptText->fX, 32.0f);  // the caption keeps its place
}

// The sprites are passed as hand (4 wide), pointer (6 wide) and overlay (2 wide). An inactive
// button draws the first one whether or not it is pressed. An active button draws the second, or
// the third while it is pressed.
TEST_F(ComputerItemTest, ThePressedSpriteShowsOnlyWhileHighlighted) {
    const struct {
        uint8_t isActive, isPressed;
        float vWidth;  // of the sprite drawn
    } cases[] = {{0, 0, 4.0f}, {0, 1, 4.0f}, {1, 0, 6.0f}, {1, 1, 2.0f}};
    ComputerButtonItem* b = ComputerButtonItem_New(container_, 5, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, nullptr, nullptr,
                                                   Hand(), Pointer(), Small(), nullptr);
    striptest::StripRecorder recorder;
    for (const auto& c : cases) {
        b->tMenuItem.isActive = c.isActive;
        b->isPressed = c.isPressed;
        striptest::gStrips.clear();
        Draw(b);
        ASSERT_EQ(striptest::gStrips.size(), 1u);
        const auto& v = striptest::gStrips[0].atVertex;
        // The width of the drawn sprite is read as the x span between its first two vertices.
        EXPECT_FLOAT_EQ(v[1].fX - v[0].fX, c.vWidth) << int(c.isActive) << int(c.isPressed);
    }
}

TEST_F(ComputerItemTest, ATextItemDrawsColourTwoWhenActiveAndOneOtherwise) {
    // The position 10.7, 20.2 has a fraction, which shows that the text is placed on a whole pixel
    // while the hit box keeps the exact value.
    ComputerTextItem* t = ComputerTextItem_New(container_, 3, 0, 0, 0, 0, 0, 10.7f, 20.2f, r_->ptFont1, "LOG", 1, 2,
                                               nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->ptText->fX, 10.0f);  // whole pixels
    EXPECT_FLOAT_EQ(t->tHitbox.vX, 10.7f);
    EXPECT_FLOAT_EQ(t->tHitbox.vWidth, static_cast<float>(Text_GetWidth(t->ptText)));
    EXPECT_GT(t->tHitbox.vWidth, 0.0f);
    // Active gives (115.2, 115.2, 128) and inactive gives (51.2, 76.8, 128). isDisabled does not
    // change the choice.
    const struct {
        uint8_t isActive, isDisabled;
        float r, g, b;
    } cases[] = {
        {1, 0, 115.2f, 115.2f, 128.0f},
        {0, 0, 51.2f, 76.8f, 128.0f},
        {1, 1, 115.2f, 115.2f, 128.0f},  // a disabled item still flagged active
    };
    striptest::StripRecorder recorder;
    for (const auto& c : cases) {
        t->tMenuItem.isActive = c.isActive;
        t->tMenuItem.isDisabled = c.isDisabled;
        striptest::gStrips.clear();
        Draw(t);
        EXPECT_FLOAT_EQ(t->ptText->fR, c.r) << int(c.isActive);
        EXPECT_FLOAT_EQ(t->ptText->fG, c.g) << int(c.isActive);
        EXPECT_FLOAT_EQ(t->ptText->fB, c.b) << int(c.isActive);
        EXPECT_EQ(t->ptText->nPri, -1);
        // "LOG" has three letters, so three strips.
        ASSERT_EQ(striptest::gStrips.size(), 3u);  // one per letter
        // Vertex colour is the text colour over 128, for example 115.2 / 128 = 0.9.
        EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fRed, c.r / 128.0f);
    }
}

TEST_F(ComputerItemTest, TextWithoutAFontIsEmptyAndItsBoxHasNoSize) {
    // With a null font the caption "LOG" yields a 0 x 0 box and draws nothing.
    ComputerTextItem* t = ComputerTextItem_New(container_, 3, 0, 0, 0, 0, 0, 10.0f, 20.0f, nullptr, "LOG", 1, 2,
                                               nullptr);
    EXPECT_FLOAT_EQ(t->tHitbox.vWidth, 0.0f);
    EXPECT_FLOAT_EQ(t->tHitbox.vHeight, 0.0f);
    striptest::StripRecorder recorder;
    Draw(t);
    EXPECT_TRUE(striptest::gStrips.empty());
}

TEST_F(ComputerItemTest, ItemsHandTheirBoxesToTheContainerAndThePointerActivatesThem) {
    ComputerButtonItem* b = ComputerButtonItem_New(container_, 5, 0, 0, 0, 0, 0, 30.0f, 40.0f, 0, nullptr, "",
                                                   Pointer(), Hand(), Hand(), nullptr);
    ComputerTextItem* t = ComputerTextItem_New(container_, 6, 0, 0, 0, 0, 0, 100.0f, 100.0f, r_->ptFont1, "LOG", 1,
                                               2, nullptr);
    // Each input is pointer x, pointer y and buttons. The empty input is set first, and each later
    // input is followed by two run ticks before anything is checked.
    const MenuItemInput none{0, 0, 0};
    MenuItemQTask_SetMenuItemInput(container_, &none);
    // (33, 42) lies inside the button's 6 x 4 box at (30, 40) and far from the text at (100, 100).
    const MenuItemInput onButton{33, 42, 0};
    MenuItemQTask_SetMenuItemInput(container_, &onButton);
    QTask_TriggerQTaskEventNoContext(container_, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEventNoContext(container_, QTASK_EVENT_RUN);
    EXPECT_EQ(b->tMenuItem.isActive, 1);
    EXPECT_EQ(t->tMenuItem.isActive, 0);
    // (101, 101) lies inside the text's box, and the highlight moves there, so only one item is
    // active at a time.
    const MenuItemInput onText{101, 101, 0};
    MenuItemQTask_SetMenuItemInput(container_, &onText);
    QTask_TriggerQTaskEventNoContext(container_, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEventNoContext(container_, QTASK_EVENT_RUN);
    EXPECT_EQ(b->tMenuItem.isActive, 0);
    EXPECT_EQ(t->tMenuItem.isActive, 1);
}

}  // namespace
