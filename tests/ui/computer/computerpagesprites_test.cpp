// The pages' sprites from the computer's shared resource: the map's compass,
// the headquarters page's battery, the scroll arrows of the log and plans
// pages and the objective buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "presentation/viewportqtask.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computerplanmenu.h"
#include "ui/computer/computersavemenu.h"
#include "ui/computer/page_fixture.h"
#include "ui/menu/gamescreen.h"

namespace {

using striptest::gStrips;

// The resource is reset to zero in each SetUp before its sprites are made.
ComputerMenuResource gSpriteResource{};
// The resource entry hands out gSpriteResource. The page under test reads its sprites from there.
constexpr ComputerMenuTable kSpriteMenu = {
    [] { return ""; },
    []() -> const ComputerMenuResource* { return &gSpriteResource; },
    [](int32_t) { return 0; },
};

class PageSpriteTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        gSpriteResource = ComputerMenuResource{};
        ComputerMenuResource& r = gSpriteResource;
        // Each kind of sprite gets its own size: compass 16×8, battery 64×64, arrows 12×10,
        // objective buttons 20×14. A drawn quad or a hit box then shows which sprite it came from.
        Make(&r.tCompass, 16, 8);
        Make(&r.tBattery, 64, 64);
        for (QSprite& s : r.atArrowUp) Make(&s, 12, 10);
        for (QSprite& s : r.atArrowDown) Make(&s, 12, 10);
        for (QSprite& s : r.atObjectiveSprite) Make(&s, 20, 14);
        ComputerMenu_SetTable(&kSpriteMenu);
    }
    void TearDown() override {
        // The pages go before the sprites they point at.
        QTask_DeleteChildren(holder_);
        // The table is cleared before the frames are freed, matching the order in the comment
        // above.
        ComputerMenu_SetTable(nullptr);
        ComputerMenuResource& r = gSpriteResource;
        for (QSprite* s : {&r.tCompass, &r.tBattery}) QSprite_DeAlloc(s);
        for (QSprite* set : {r.atArrowUp, r.atArrowDown})
            for (int32_t i = 0; i < 3; ++i) QSprite_DeAlloc(&set[i]);
        for (QSprite& s : r.atObjectiveSprite) QSprite_DeAlloc(&s);
        PageTest::TearDown();
    }
    // One frame of that size.
    static void Make(QSprite* s, int32_t w, int32_t h) {
        // One frame of w by h pixels. The same w and h are passed to InitFrame so that the frame
        // covers the whole sprite.
        QSprite_Alloc(s, 1, 0, w, h, 0, 1, 0);
        QSprite_InitFrame(s, 0, 0, w, h, 0, 0, w, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    // The drawn quad whose top-left corner is at (x, y) to a hundredth of a
    // pixel, or null.
    static const striptest::Strip* QuadAt(float x, float y) {
        // Only four-vertex strips count, and the first match in recording order is returned.
        // Vertex 0 is the top-left corner and vertex 3 the opposite corner.
        for (const striptest::Strip& s : gStrips)
            if (s.atVertex.size() == 4 && std::fabs(s.atVertex[0].fX - x) < 0.01f &&
                std::fabs(s.atVertex[0].fY - y) < 0.01f)
                return &s;
        return nullptr;
    }
    // The draw event is fired straight at the page, with no screen loop. Only what that page draws
    // reaches the recorder.
    static void Draw(QTask* page) { QTask_TriggerQTaskEventNoContext(page, Screen_GetDrawQTaskEvent()); }
};

TEST_F(PageSpriteTest, TheMapDrawsTheCompassAtItsCornerInItsOwnSize) {
    // The map is drawn while a game screen exists, and its viewport clips to 640 by 480.
    QTask* screen = GameScreen_New(holder_);
    ASSERT_NE(screen, nullptr);
    reinterpret_cast<ViewportQTask*>(GameScreen_GetViewportQTask(screen))->tClipRect =
        RenderRect{0.0f, 0.0f, 640.0f, 480.0f};
    QTask* map = ComputerMap_New(holder_);
    ASSERT_NE(map, nullptr);
    striptest::StripRecorder recorder;
    Draw(map);
    const striptest::Strip* compass = QuadAt(520.0f, 50.0f);
    ASSERT_NE(compass, nullptr);
    EXPECT_EQ(compass->nList, 0);
    // Vertex 3 at (536, 58) is the corner (520, 50) plus 16 and 8. The compass is therefore drawn
    // at its own 16×8 size, unscaled.
    EXPECT_FLOAT_EQ(compass->atVertex[3].fX, 536.0f);
    EXPECT_FLOAT_EQ(compass->atVertex[3].fY, 58.0f);
    // The compass takes a red of 1.0. This is not the tint that the battery below takes.
    EXPECT_FLOAT_EQ(compass->atVertex[0].fRed, 1.0f);
    QTask_Delete(map);
}

TEST_F(PageSpriteTest, TheHeadquartersPageDrawsTheBatteryInTheNormalTextColour) {
    QTask* page = ComputerSaveMenu_New(holder_);
    ASSERT_NE(page, nullptr);
    // One tick first, so the page is in its main state when it draws.
    Run(page);
    striptest::StripRecorder recorder;
    Draw(page);
    const striptest::Strip* battery = QuadAt(500.0f, 310.0f);
    ASSERT_NE(battery, nullptr);
    // (564, 374) is (500, 310) plus 64 and 64, so the battery is drawn at its full 64×64 size.
    EXPECT_NEAR(battery->atVertex[3].fX, 564.0f, 0.01f);
    EXPECT_NEAR(battery->atVertex[3].fY, 374.0f, 0.01f);
    // The colour is 0.4, 0.6 and 1.0 for red, green and blue: 51.2, 76.8 and 128 out of 128.
    EXPECT_FLOAT_EQ(battery->atVertex[0].fRed, 51.2f / 128.0f);
    EXPECT_FLOAT_EQ(battery->atVertex[0].fGreen, 76.8f / 128.0f);
    EXPECT_FLOAT_EQ(battery->atVertex[0].fBlue, 1.0f);
    QTask_Delete(page);
}

TEST_F(PageSpriteTest, ScrollArrowsTakeTheArrowSetsAndTheirHitBoxesTheSpriteSize) {
    const ComputerMenuResource& r = gSpriteResource;
    // The log page and the plans page are both checked. Both build their arrows under the log's
    // scroll IDs.
    for (const bool isLog : {true, false}) {
        QTask* page = isLog ? ComputerLog_New(holder_) : ComputerPlanMenu_New(holder_);
        ASSERT_NE(page, nullptr);
        QTask* container = ComputerMenu_GetMenuItemQTask();
        struct Case {
            int32_t nID;
            const QSprite* ptSet;
            float vY;
        };
        // "Newer" takes the up set at y 68 and "older" takes the down set at y 104. Both sit at x
        // 94.
        for (const Case c : {Case{COMPUTERLOG_SCROLL_NEWER_ID, r.atArrowUp, 68.0f},
                             Case{COMPUTERLOG_SCROLL_OLDER_ID, r.atArrowDown, 104.0f}}) {
            auto* b = reinterpret_cast<ComputerButtonItem*>(MenuItem_GetMenuItem(container, c.nID));
            ASSERT_NE(b, nullptr) << isLog;
            // The normal, active and pressed sprites are frames 0, 1 and 2 of the arrow set.
            EXPECT_EQ(b->ptSprite, &c.ptSet[0]) << isLog;
            EXPECT_EQ(b->ptSpriteActive, &c.ptSet[1]) << isLog;
            EXPECT_EQ(b->ptSpritePressed, &c.ptSet[2]) << isLog;
            EXPECT_FLOAT_EQ(b->tHitbox.vX, 94.0f) << isLog;
            EXPECT_NEAR(b->tHitbox.vY, c.vY, 0.001f) << isLog;
            // The hit box is 12×10, the arrow sprite's size.
            EXPECT_FLOAT_EQ(b->tHitbox.vWidth, 12.0f) << isLog;
            EXPECT_FLOAT_EQ(b->tHitbox.vHeight, 10.0f) << isLog;
        }
        QTask_Delete(page);
    }
}

TEST_F(PageSpriteTest, ObjectiveButtonsShowTheFirstObjectiveSpriteAndTheSecondWhileHighlighted) {
    auto* page = reinterpret_cast<ComputerObjectives*>(ComputerObjectives_New(holder_));
    ASSERT_NE(page, nullptr);
    const ComputerMenuResource& r = gSpriteResource;
    // Every button in the page's array is checked, with no exception.
    for (const ComputerButtonItem* b : page->aptButton) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->ptSprite, &r.atObjectiveSprite[0]);
        EXPECT_EQ(b->ptSpriteActive, &r.atObjectiveSprite[1]);
        // The pressed and highlighted states share the second sprite. Only the first sprite is
        // shown when the button is idle.
        EXPECT_EQ(b->ptSpritePressed, &r.atObjectiveSprite[1]);
        // Width 20 is the objective sprite's width, so the hit box follows the sprite.
        EXPECT_FLOAT_EQ(b->tHitbox.vWidth, 20.0f);
    }
    QTask_Delete(&page->tQTask);
}

TEST_F(PageSpriteTest, WithoutTheResourceThePagesDrawNoSpritesAndTheButtonsHaveNone) {
    // The table is cleared before any page is built, so the pages find no resource.
    ComputerMenu_SetTable(nullptr);
    QTask* page = ComputerLog_New(holder_);
    auto* b = reinterpret_cast<ComputerButtonItem*>(
        MenuItem_GetMenuItem(ComputerMenu_GetMenuItemQTask(), COMPUTERLOG_SCROLL_NEWER_ID));
    ASSERT_NE(b, nullptr);
    // A button without a sprite gets a hit box of zero width.
    EXPECT_EQ(b->ptSprite, nullptr);
    EXPECT_FLOAT_EQ(b->tHitbox.vWidth, 0.0f);
    QTask_Delete(page);
    page = ComputerSaveMenu_New(holder_);
    Run(page);
    striptest::StripRecorder recorder;
    Draw(page);
    // With no resource, nothing is drawn where the battery would stand.
    EXPECT_EQ(QuadAt(500.0f, 310.0f), nullptr);
    QTask_Delete(page);
}

}  // namespace
