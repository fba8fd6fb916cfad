// The map computer's frame: opening and closing over the game viewport, the
// start page, the page links and their ring, page requests, the pointer and
// the input bits, the paused tick and the frame's draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "computer_fixture.h"
#include "presentation/qsprite.h"
#include "presentation/rain.h"
#include "presentation/strip_recorder.h"
#include "presentation/viewportqtask.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computertextitem.h"
#include "ui/computer/menuitemqtask.h"
#include "world/qcamera.h"

namespace {

using computertest::ComputerTest;

// No members are added, and each test uses the shared computer fixture's helpers as they are.
class ComputerMenuTest : public ComputerTest {};

// Collects the items in MenuItem_Enumerate order. The cases below expect this order to run from
// the bottom link to the top.
std::vector<MenuItem*> Links(QTask* container) {
    std::vector<MenuItem*> out;
    MenuItem_Enumerate(
        container, [](MenuItem* item, void* user) { static_cast<std::vector<MenuItem*>*>(user)->push_back(item); },
        &out);
    return out;
}

std::vector<int32_t> Ids(QTask* container) {
    std::vector<int32_t> out;
    for (const MenuItem* item : Links(container)) out.push_back(item->nID);
    return out;
}

// A global counter, because the run handler that bumps it is a lambda without captures.
int32_t gPageRuns = 0;

// Rain is switched on first, so the test can see opening turn it off and closing turn it back on.
TEST_F(ComputerMenuTest, OpeningTakesTheViewportCameraAndRainAndClosingGivesThemBack) {
    Rain_SetEnabled(1);
    QTask* viewport = GameScreen_GetViewportQTask(screen_);
    ASSERT_NE(viewport, nullptr);
    Open(3);
    QTask* computer = Computer_GetComputerQTask();
    ASSERT_NE(computer, nullptr);
    // The computer task hangs under the player, and the menu task hangs under the game viewport.
    EXPECT_EQ(computer->ptParent, player_);
    EXPECT_EQ(Rain_GetEnabled(), 0);
    EXPECT_EQ(ViewportQTask_GetEnableFog(viewport), 0);
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(viewport), 0);
    const QCamera* camera = Computer_GetQCamera();
    ASSERT_NE(camera, nullptr);
    // The computer owns its camera, which has priority 2000.
    EXPECT_FLOAT_EQ(camera->fPriority, 2000.0f);
    EXPECT_EQ(camera->ptOwner, computer);
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 3);
    ASSERT_NE(ComputerMenu_GetComputerMenuQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetComputerMenuQTask()->ptParent, viewport);
    EXPECT_FLOAT_EQ(Menu()->vPointerX, 320.0f);
    EXPECT_FLOAT_EQ(Menu()->vPointerY, 240.0f);

    Computer_Delete();
    EXPECT_EQ(Computer_GetComputerQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetComputerMenuQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 0);
    EXPECT_EQ(Rain_GetEnabled(), 1);
    EXPECT_EQ(ViewportQTask_GetEnableFog(viewport), 1);
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(viewport), 1);
}

// A second Open replaces the first computer, and the player keeps exactly one child of the
// computer type.
TEST_F(ComputerMenuTest, ASecondOpeningReplacesTheFirstAndRemovingThePlayerClosesIt) {
    Open(2);
    QTask* first = Computer_GetComputerQTask();
    Open(3);
    QTask* second = Computer_GetComputerQTask();
    EXPECT_NE(second, first);
    EXPECT_EQ(QTask_GetFirstChildOfType(player_, Computer_GetQTaskType()), second);
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 3);
    // Deleting the player takes the computer and its menu task with it.
    QTask_Delete(player_);
    player_ = nullptr;
    EXPECT_EQ(Computer_GetComputerQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetComputerMenuQTask(), nullptr);
}

TEST_F(ComputerMenuTest, TheStartPageIsTheMapOnlyWhileTheMapIsAvailable) {
    const struct {
        int32_t isEnabled, eStart, eShown;
    } cases[] = {{1, 1, 1}, {0, 1, 2}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {1, 3, 3}};
    for (const auto& c : cases) {
        Computer_SetEnabled(c.isEnabled);
        Open(c.eStart);
        EXPECT_EQ(ComputerMenu_GetActiveMenu(), c.eShown) << c.isEnabled << " " << c.eStart;
        Computer_Delete();
    }
}

TEST_F(ComputerMenuTest, APageOutsideOneToFourIsFatal) {
    // Both 5 and 0 lie outside pages 1 to 4, so each exits with code 1 and that message.
    EXPECT_EXIT(ComputerMenu_New(5), testing::ExitedWithCode(1), "No New function for menu!!");
    EXPECT_EXIT(ComputerMenu_New(0), testing::ExitedWithCode(1), "No New function for menu!!");
}

// The shown page is never a link, and page 1 is dropped while the map is disabled. Page 4 is
// dropped in multiplayer. Of the rest, 4 is listed first and the others follow in ascending order.
TEST_F(ComputerMenuTest, PageLinksLeaveOutTheShownPageTheUnavailableMapAndHeadquartersInNetworkGames) {
    const struct {
        int32_t eMode, isEnabled, ePage;
        std::vector<int32_t> aIds;  // bottom to top
    } cases[] = {
        {GAME_GAMEMODE_SINGLEPLAYER, 1, 1, {4, 2, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, 2, {4, 1, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, 3, {4, 1, 2}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, 4, {1, 2, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 0, 4, {2, 3}},
        {GAME_GAMEMODE_MULTIPLAYER, 1, 2, {1, 3}},
        {GAME_GAMEMODE_MULTIPLAYER, 0, 2, {3}},
        {GAME_GAMEMODE_MULTIPLAYER, 0, 3, {2}},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.eMode) + " " + std::to_string(c.isEnabled) + " " +
                                 std::to_string(c.ePage);
        GameState_SetGameMode(c.eMode);
        Computer_SetEnabled(c.isEnabled);
        OpenWithoutPage(c.ePage);
        MenuItem* last = nullptr;
        MenuItem* first = nullptr;
        QTask* page = TestPage();
        // The container is created under the page and stored as the menu's item task. first and
        // last are set to the bottom link and the top link.
        QTask* container = ComputerMenu_CreateScreenMenuItems(&last, &first, page, c.ePage);
        ASSERT_NE(container, nullptr) << name;
        EXPECT_EQ(container->ptParent, page) << name;
        EXPECT_EQ(ComputerMenu_GetMenuItemQTask(), container) << name;
        EXPECT_EQ(Ids(container), c.aIds) << name;
        const std::vector<MenuItem*> links = Links(container);
        const size_t n = links.size();
        ASSERT_EQ(n, c.aIds.size()) << name;
        EXPECT_EQ(first, links.front()) << name;
        EXPECT_EQ(last, links.back()) << name;
        // The bottom link's ID becomes the last link, while the top link is the one activating.
        EXPECT_EQ(Menu()->nLastMenuItemID, links.front()->nID) << name;
        EXPECT_EQ(last->isActivating, 1) << name;  // the top link is highlighted
        for (size_t i = 0; i < n; ++i) {
            const auto* t = reinterpret_cast<const ComputerTextItem*>(links[i]);
            EXPECT_FLOAT_EQ(t->vX, 100.0f) << name;
            // The links stand in a column at x = 100, starting at y = 364 and rising 16 per link:
            // 364, 348 and 332 for three links.
            EXPECT_NEAR(t->vY, 364.0f - 16.0f * static_cast<float>(i), 0.001f) << name;
            // Down and right go one link lower, up and left one higher, round the ring.
            const int32_t below = n == 1 ? 0 : links[(i + n - 1) % n]->nID;
            const int32_t above = n == 1 ? 0 : links[(i + 1) % n]->nID;
            EXPECT_EQ(links[i]->nDown, below) << name << " link " << i;
            EXPECT_EQ(links[i]->nRight, below) << name << " link " << i;
            EXPECT_EQ(links[i]->nUp, above) << name << " link " << i;
            EXPECT_EQ(links[i]->nLeft, above) << name << " link " << i;
        }
        Computer_Delete();
    }
}

TEST_F(ComputerMenuTest, GotoMenuAnswersOneForTheShownPageAndRequestsAnyOther) {
    const struct {
        int32_t eShown, isEnabled, eAsked, nAnswer, eRequested;
    } cases[] = {
        {2, 1, 2, 1, 0}, {3, 1, 3, 1, 0},  // the page's own key leaves the computer
        {2, 0, 1, 1, 0},  // the map key leaves from page 2 without a map
        {3, 0, 1, 0, 0}, {4, 0, 1, 0, 0},  // and does nothing on pages 3 and 4
        {2, 1, 1, 0, 1}, {1, 1, 4, 0, 4}, {4, 0, 2, 0, 2},
    };
    for (const auto& c : cases) {
        // The map is enabled before Open so that page 1 can be the shown page. The case's value is
        // set only after that, before the question is asked.
        Computer_SetEnabled(1);
        Open(c.eShown);
        Computer_SetEnabled(c.isEnabled);
        // Asking for the shown page answers 1 and requests nothing. The map key on page 2 answers
        // 1 too. On pages 3 and 4, with the map disabled, it answers 0 and requests nothing. Any
        // other page answers 0 and is put in eRequestedMenu.
        EXPECT_EQ(ComputerMenu_GotoMenu(c.eAsked), c.nAnswer) << c.eShown << " " << c.isEnabled << " " << c.eAsked;
        EXPECT_EQ(Menu()->eRequestedMenu, c.eRequested) << c.eShown << " " << c.isEnabled << " " << c.eAsked;
        Computer_Delete();
    }
}

TEST_F(ComputerMenuTest, AClickOnALinkReachesEveryLinkAndTheRequestedPageIsBuiltNextTick) {
    OpenWithoutPage(2);
    QTask* page = TestPage();
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, page, 2);
    const std::vector<MenuItem*> links = Links(container);
    ASSERT_EQ(Ids(container), (std::vector<int32_t>{4, 1, 3}));
    RunMenu();
    for (MenuItem* item : links) item->isDisabled = 1;  // each callback clears its own
    // On the log link's text.
    const auto* log = reinterpret_cast<const ComputerTextItem*>(links.back());
    // The pointer goes to the corner of the top link's hit box, the log link on page 2.
    Menu()->vPointerX = log->tHitbox.vX;
    Menu()->vPointerY = log->tHitbox.vY;
    Mouse_tMouse.uiButtons = 1;
    // On the press the request is made, but page 2 and its page task remain until the next tick.
    RunMenu();
    for (const MenuItem* item : links) EXPECT_EQ(item->isDisabled, 0) << item->nID;
    EXPECT_EQ(Menu()->eRequestedMenu, 3);
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 2);
    EXPECT_EQ(QTask_GetFirstChild(ComputerMenu_GetComputerMenuQTask()), page);

    Mouse_tMouse.uiButtons = 0;
    // After the release, the run replaces the old page with a log page and gives it its own item
    // container.
    RunMenu();
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 3);
    EXPECT_EQ(Menu()->eRequestedMenu, 0);
    // The old page went and the log page was built with its own links.
    QTask* built = QTask_GetFirstChild(ComputerMenu_GetComputerMenuQTask());
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built, page);
    EXPECT_EQ(built->nType, ComputerLog_GetQTaskType());
    ASSERT_NE(ComputerMenu_GetMenuItemQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetMenuItemQTask()->ptParent, built);
}

TEST_F(ComputerMenuTest, WhileTheMapIsDraggedNoLinkCanBeChosen) {
    OpenWithoutPage(2);
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, TestPage(), 2);
    RunMenu();
    // The pointer is put on the top link at (100, 332) with the button down. Because a drag is
    // under way, every link comes out disabled and inactive, and no page is requested.
    Menu()->isDrag = 1;
    Menu()->vPointerX = 100.0f;
    Menu()->vPointerY = 332.0f;
    Mouse_tMouse.uiButtons = 1;
    RunMenu();
    for (const MenuItem* item : Links(container)) {
        EXPECT_EQ(item->isDisabled, 1) << item->nID;
        EXPECT_EQ(item->isActive, 0) << item->nID;
    }
    EXPECT_EQ(Menu()->eRequestedMenu, 0);
}

TEST_F(ComputerMenuTest, WhilePausedNothingRunsAndThePointerAndRequestsStandStill) {
    GameStateTable paused = *GameState_GetNeutralTable();
    // paused is a copy of the neutral table whose pause query always answers 1.
    paused.pfIsPaused = [] { return 1; };
    Open(2);
    const QTaskType counting = QTask_NewQTaskType("CountingPage", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(counting, QTASK_EVENT_RUN, [](QTask*) -> void* {
        ++gPageRuns;
        return nullptr;
    });
    gPageRuns = 0;
    QTask_NewFn(ComputerMenu_GetComputerMenuQTask(), counting, nullptr);
    SetChannels(0.1f, 0.1f);
    ComputerMenu_RequestMenu(3);
    GameState_InstallTable(&paused);
    // Three paused runs leave the page task unrun, the pointer centred, the request pending and
    // page 2 shown.
    RunMenu(3);
    EXPECT_EQ(gPageRuns, 0);
    EXPECT_FLOAT_EQ(Menu()->vPointerX, 320.0f);
    EXPECT_FLOAT_EQ(Menu()->vPointerY, 240.0f);
    EXPECT_EQ(Menu()->eRequestedMenu, 3);
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 2);

    GameState_InstallTable(nullptr);
    // The request is cleared before the unpaused run, so that run only moves the pointer with the
    // channels set earlier, 320 + 2 x 0.1 x 320 = 384, and runs the page once.
    ComputerMenu_RequestMenu(0);
    RunMenu();
    EXPECT_EQ(gPageRuns, 1);
    EXPECT_FLOAT_EQ(Menu()->vPointerX, 384.0f);
    Computer_Delete();
    QTask_DeleteQTaskType(counting);
}

TEST_F(ComputerMenuTest, ThePointerFollowsTheChannelsWithinItsFrame) {
    const struct {
        float x, y;
        int32_t isLookNormal;
        float vX, vY;
    } cases[] = {
        {10.0f, 0.0f, 0, 570.0f, 240.0f},  // W - 0.109375 W
        {-10.0f, 0.0f, 0, 80.0f, 240.0f},  // 0.125 W
        {0.0f, 10.0f, 0, 320.0f, 380.0f},  // H - 0.20833333 H
        {0.0f, -10.0f, 0, 320.0f, 40.0f},  // 0.083333336 H
        {0.1f, 0.1f, 0, 384.0f, 288.0f},  // 2 x channel x W/2
        {0.0f, 0.1f, 1, 320.0f, 192.0f},  // a mouse that is not inverted moves up
    };
    for (const auto& c : cases) {
        Config_GetActivePlayerProfile()->iMouseLookNormal = c.isLookNormal;
        Open(2);
        SetChannels(c.x, c.y);
        RunMenu();
        EXPECT_NEAR(Menu()->vPointerX, c.vX, 0.01f) << c.x << " " << c.y;
        EXPECT_NEAR(Menu()->vPointerY, c.vY, 0.01f) << c.x << " " << c.y;
        Computer_Delete();
    }
}

TEST_F(ComputerMenuTest, ThePointerStandsStillWhileTheMapIsDraggedButItsSpeedIsKept) {
    Open(2);
    Menu()->isDrag = 1;
    SetChannels(0.1f, 0.2f);
    RunMenu();
    EXPECT_FLOAT_EQ(Menu()->vPointerX, 320.0f);
    EXPECT_FLOAT_EQ(Menu()->vPointerY, 240.0f);
    // The pointer does not move, but the speeds are still computed as twice the channels: 0.2 and
    // 0.4.
    EXPECT_FLOAT_EQ(ComputerMenu_vMouseSpeedX, 0.2f);
    EXPECT_FLOAT_EQ(ComputerMenu_vMouseSpeedY, 0.4f);
}

TEST_F(ComputerMenuTest, ChannelsThatAreNotNumbersDoNotMoveThePointer) {
    Open(2);
    // A NaN on x and an infinity on y both leave the pointer at the centre.
    SetChannels(std::nanf(""), INFINITY);
    RunMenu();
    EXPECT_FLOAT_EQ(Menu()->vPointerX, 320.0f);
    EXPECT_FLOAT_EQ(Menu()->vPointerY, 240.0f);
}

TEST_F(ComputerMenuTest, KeysCountWhenTheyGoDownAndTheModifierKeepsDirectionsFromTheLinks) {
    Open(2);
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, TestPage(), 2);
    const auto* input = reinterpret_cast<const MenuItemQTask*>(container);
    RunMenu();  // the top link becomes the highlighted one
    // Key 1 gives 0x0F as both the current and the edge button on the tick it goes down, yet the
    // container receives no buttons.
    Keyboard_tKeyboard.abyKey[1] = KEYBOARD_KEY_DOWN;
    RunMenu();
    EXPECT_EQ(ComputerMenu_GetCurrentButton(), 0x0F);
    EXPECT_EQ(ComputerMenu_GetEdgeButton(), 0x0F);
    EXPECT_EQ(input->tInput.nButtons, 0);  // the same entry is the pan modifier
    // While held, the current button drops to 0 and the release edge shows 0x0F.
    RunMenu();  // still held
    EXPECT_EQ(ComputerMenu_GetCurrentButton(), 0);
    EXPECT_EQ(ComputerMenu_GetEdgeReleaseButton(), 0x0F);
    Keyboard_tKeyboard.abyKey[1] = 0;

    Mouse_tMouse.uiButtons = 2;
    // Over two runs with mouse button 2 held, 0x20 stays current and reaches the container, but it
    // is never an edge, and it requests nothing.
    RunMenu(2);
    EXPECT_EQ(ComputerMenu_GetCurrentButton(), 0x20);  // the alternate button counts while held
    EXPECT_EQ(ComputerMenu_GetEdgeButton(), 0);
    EXPECT_EQ(input->tInput.nButtons, 0x20);
    EXPECT_EQ(Menu()->eRequestedMenu, 0);
    Mouse_tMouse.uiButtons = 0;

    // The select key chooses the highlighted (top) link, the log.
    Keyboard_tKeyboard.abyKey[15] = KEYBOARD_KEY_DOWN;
    // Key 15 gives 0x10. It is passed on as select and picks the highlighted top link, so page 3
    // is requested on that same tick.
    RunMenu();
    EXPECT_EQ(ComputerMenu_GetCurrentButton(), 0x10);
    EXPECT_EQ(ComputerMenu_GetEdgeButton(), 0x10);
    EXPECT_EQ(input->tInput.nButtons, 0x10);
    EXPECT_EQ(Menu()->eRequestedMenu, 3);
    RunMenu();  // still held: the page is built and the key counts no more
    EXPECT_EQ(ComputerMenu_GetActiveMenu(), 3);
    EXPECT_EQ(ComputerMenu_GetCurrentButton(), 0);
    EXPECT_EQ(ComputerMenu_GetEdgeButton(), 0);
    EXPECT_EQ(ComputerMenu_GetEdgeReleaseButton(), 0x10);
    // InvalidateButtons clears the release edge, which otherwise keeps 0x10.
    ComputerMenu_InvalidateButtons();
    EXPECT_EQ(ComputerMenu_GetEdgeReleaseButton(), 0);
}

TEST_F(ComputerMenuTest, ADirectionKeyHighlightsTheLastLinkAgainWhenNoneIs) {
    Open(2);
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, TestPage(), 2);
    RunMenu();
    ASSERT_NE(MenuItem_GetActiveMenuItem(container), nullptr);
    // A small pointer move keeps 3, the top link's ID on page 2, as the last link.
    SetChannels(0.01f, 0.0f);  // moving the pointer keeps the highlighted link as the last one
    RunMenu();
    EXPECT_EQ(Menu()->nLastMenuItemID, 3);
    SetChannels(0.0f, 0.0f);
    // A click at x = 600 misses every link, and after the release no link is highlighted.
    Menu()->vPointerX = 600.0f;  // off every link: nothing stays highlighted
    Mouse_tMouse.uiButtons = 1;
    RunMenu(2);
    Mouse_tMouse.uiButtons = 0;
    RunMenu();
    EXPECT_EQ(MenuItem_GetActiveMenuItem(container), nullptr);
    Keyboard_tKeyboard.abyKey[1] = KEYBOARD_KEY_DOWN;
    // A direction key then highlights the remembered link, ID 3, again.
    RunMenu(2);
    const MenuItem* active = MenuItem_GetActiveMenuItem(container);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->nID, 3);
}

TEST_F(ComputerMenuTest, TheFrameDrawsItsPanelAndThePointerCentredOnItsPosition) {
    // The resource is loaded here, because the base fixture does not load it and the frame's draw
    // needs its panel and pointer sprites.
    ComputerMenu_LoadComputerMenuResource();
    OpenWithoutPage(2);
    Menu()->vPointerX = 200.0f;
    Menu()->vPointerY = 100.0f;
    striptest::StripRecorder recorder;
    DrawMenu();
    ASSERT_GE(striptest::gStrips.size(), 2u);
    const striptest::Strip& panel = striptest::gStrips[0];
    ASSERT_EQ(panel.atVertex.size(), 2u);
    // The panel runs from (92, 324) to (192, 384), which is 8 left of the links' x of 100 and 8
    // above the top link's y of 332. Its red is 80 / 128.
    EXPECT_FLOAT_EQ(panel.atVertex[0].fX, 92.0f);
    EXPECT_FLOAT_EQ(panel.atVertex[0].fY, 324.0f);
    EXPECT_FLOAT_EQ(panel.atVertex[1].fX, 192.0f);
    EXPECT_FLOAT_EQ(panel.atVertex[1].fY, 384.0f);
    EXPECT_FLOAT_EQ(panel.atVertex[0].fRed, 80.0f / 128.0f);
    EXPECT_FLOAT_EQ(panel.atVertex[0].fZ, 542.48f);
    // The sample pointer is 6 x 4.
    const striptest::Strip& pointer = striptest::gStrips[1];
    ASSERT_EQ(pointer.atVertex.size(), 2u);
    // The 6 x 4 pointer is centred on (200, 100), so it spans 197 to 203 and 98 to 102.
    EXPECT_FLOAT_EQ(pointer.atVertex[0].fX, 197.0f);
    EXPECT_FLOAT_EQ(pointer.atVertex[0].fY, 98.0f);
    EXPECT_FLOAT_EQ(pointer.atVertex[1].fX, 203.0f);
    EXPECT_FLOAT_EQ(pointer.atVertex[1].fY, 102.0f);
    EXPECT_FLOAT_EQ(pointer.atVertex[0].fZ, 512.48f);

    // While dragging, the hand (4 x 4) is drawn instead.
    Menu()->isDrag = 1;
    striptest::gStrips.clear();
    DrawMenu();
    ASSERT_GE(striptest::gStrips.size(), 2u);
    // While dragging, the 4-wide hand is drawn instead, centred the same way, from 198 to 202.
    EXPECT_FLOAT_EQ(striptest::gStrips[1].atVertex[0].fX, 198.0f);
    EXPECT_FLOAT_EQ(striptest::gStrips[1].atVertex[1].fX, 202.0f);
    // The computer is closed before the resource is freed, the reverse of the order used at the
    // start.
    Computer_Delete();
    ComputerMenu_FreeComputerMenuResource();
}

}  // namespace
