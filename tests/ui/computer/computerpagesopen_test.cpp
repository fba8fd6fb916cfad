// The pages under an open computer: each start page builds its page with the
// page links in its container, and the menu's own input reaches the pages'
// buttons.
#include <gtest/gtest.h>

#include "computer_fixture.h"
#include "presentation/qsprite.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computersavemenu.h"
#include "ui/computer/menuitemqtask.h"

namespace {

// Zero-initialised resource. Only the scroll test allocates its arrow frames, but TearDown frees
// both sets after every test.
ComputerMenuResource gArrows{};
// The second entry hands gArrows to the computer as its resource. The other two entries return an
// empty string and zero.
constexpr ComputerMenuTable kArrowMenu = {
    [] { return ""; },
    []() -> const ComputerMenuResource* { return &gArrows; },
    [](int32_t) { return 0; },
};

class ComputerPagesOpenTest : public computertest::ComputerTest {
protected:
    void TearDown() override {
        // The first test deletes the computer itself in each case, so it is deleted here only if
        // its task is still alive.
        if (Computer_GetComputerQTask()) Computer_Delete();
        // The table is cleared before the sprites are freed, so nothing built from the resource
        // outlives its frames.
        ComputerMenu_SetTable(nullptr);
        for (QSprite* set : {gArrows.atArrowUp, gArrows.atArrowDown})
            for (int32_t i = 0; i < 3; ++i) QSprite_DeAlloc(&set[i]);
        ComputerTest::TearDown();
    }
    // The shown page is the first child of the menu task.
    static QTask* Page() { return QTask_GetFirstChild(ComputerMenu_GetComputerMenuQTask()); }
};

TEST_F(ComputerPagesOpenTest, EachStartPageBuildsItsPageWithTheLinksInItsContainer) {
    const struct {
        int32_t nPage;
        QTaskType (*pfType)();
    } cases[] = {
        {COMPUTERMENU_MAP, ComputerMap_GetQTaskType},
        {COMPUTERMENU_OBJECTIVES, ComputerObjectives_GetQTaskType},
        {COMPUTERMENU_LOG, ComputerLog_GetQTaskType},
        {COMPUTERMENU_HQ, ComputerSaveMenu_GetQTaskType},
    };
    for (const auto& c : cases) {
        Open(c.nPage);
        QTask* page = Page();
        ASSERT_NE(page, nullptr) << c.nPage;
        EXPECT_EQ(page->nType, c.pfType()) << c.nPage;
        QTask* container = ComputerMenu_GetMenuItemQTask();
        ASSERT_NE(container, nullptr) << c.nPage;
        EXPECT_EQ(container->ptParent, page) << c.nPage;
        EXPECT_EQ(MenuItem_GetMenuItem(container, c.nPage), nullptr) << "no link to the page shown";
        // The log page is the one page that does not get the log as the other link; it gets
        // objectives instead. So the link looked for is never the page being shown.
        const int32_t other = c.nPage == COMPUTERMENU_LOG ? COMPUTERMENU_OBJECTIVES : COMPUTERMENU_LOG;
        EXPECT_NE(MenuItem_GetMenuItem(container, other), nullptr) << c.nPage;
        // Two menu ticks must leave the same page in place rather than rebuild or replace it.
        RunMenu(2);
        EXPECT_EQ(Page(), page) << c.nPage;
        Computer_Delete();
        // Deleting the computer also clears the map and log pages it held.
        EXPECT_EQ(ComputerMap_GetComputerMap(), nullptr);
        EXPECT_EQ(ComputerLog_GetComputerLog(), nullptr);
    }
}

TEST_F(ComputerPagesOpenTest, TheMenusPointerAndButtonScrollTheLogOnceAPress) {
    for (QSprite* set : {gArrows.atArrowUp, gArrows.atArrowDown}) {
        for (int32_t i = 0; i < 3; ++i) {
            // Each frame is 12 by 10. The button's hit box takes this size, so a pointer 4 pixels
            // inside its corner lands on it.
            QSprite_Alloc(&set[i], 1, 0, 12, 10, 0, 1, 0);
            QSprite_InitFrame(&set[i], 0, 0, 12, 10, 0, 0, 12, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }
    ComputerMenu_SetTable(&kArrowMenu);
    // Twenty entries give the log something to scroll.
    for (int32_t i = 0; i < 20; ++i) ComputerLog_RegisterLog("entry");
    Open(COMPUTERMENU_LOG);
    ComputerLog* log = ComputerLog_GetComputerLog();
    ASSERT_NE(log, nullptr);
    auto* older = reinterpret_cast<ComputerButtonItem*>(
        MenuItem_GetMenuItem(ComputerMenu_GetMenuItemQTask(), COMPUTERLOG_SCROLL_OLDER_ID));
    ASSERT_NE(older, nullptr);
    RunMenu();
    Menu()->vPointerX = older->tHitbox.vX + 4.0f;
    Menu()->vPointerY = older->tHitbox.vY + 4.0f;
    Mouse_tMouse.uiButtons = 1;
    // The button is held down over four ticks, yet the scroll moves only one step.
    RunMenu(4);
    EXPECT_EQ(log->nScroll, 1) << "held: one step";
    // A tick with the button released ends the press. The next press then scrolls again, which
    // brings nScroll to 2.
    Mouse_tMouse.uiButtons = 0;
    RunMenu();
    Mouse_tMouse.uiButtons = 1;
    RunMenu();
    EXPECT_EQ(log->nScroll, 2);
    // The registered entries are cleared so that they do not carry over into later tests.
    ComputerLog_ClearLog();
}

}  // namespace
