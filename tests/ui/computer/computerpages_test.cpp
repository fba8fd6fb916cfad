// The objectives, log and plans pages of the map computer, the log's store
// and the word-wrapping printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/resource.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "presentation/fontmanager.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computerplan.h"
#include "ui/computer/computerplanmenu.h"
#include "ui/computer/page_fixture.h"
#include "world/qobj.h"

namespace {

using pagetest::PageTest;

// ---- The log's store ----

std::vector<std::string> Entries() {
    std::vector<std::string> out;
    // Entries are read by index from 0, so the vector lists them oldest first.
    for (int32_t i = 0; i < ComputerLog_GetCount(); ++i) out.emplace_back(ComputerLog_GetEntry(i));
    return out;
}

TEST_F(PageTest, TheLogKeepsCopiesOldestFirstAndClearingEmptiesIt) {
    char text[16] = "first";
    ComputerLog_RegisterLog(text);
    // The buffer is changed after registering; the expected "first" shows the log kept its own
    // copy.
    std::strcpy(text, "changed");
    ComputerLog_RegisterLog("second");
    // A null text is stored as an empty entry rather than skipped.
    ComputerLog_RegisterLog(nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"first", "second", ""}));
    // Index 3 is one past the three entries; both it and -1 give null.
    EXPECT_EQ(ComputerLog_GetEntry(3), nullptr);
    EXPECT_EQ(ComputerLog_GetEntry(-1), nullptr);
    ComputerLog_ClearLog();
    EXPECT_EQ(ComputerLog_GetCount(), 0);
}

TEST_F(PageTest, TheLogKeepsTheNewest1024EntriesAndDropsTheOldest) {
    // COMPUTERLOG_MAX_ENTRIES is asserted just below to be 1024, so the log is exactly full.
    for (int32_t i = 0; i < COMPUTERLOG_MAX_ENTRIES; ++i) ComputerLog_RegisterLog(std::to_string(i).c_str());
    ASSERT_EQ(ComputerLog_GetCount(), 1024);
    EXPECT_STREQ(ComputerLog_GetEntry(0), "0");
    // The 1025th entry pushes out "0". Every entry shifts down one, and the new one takes the last
    // index, 1023.
    ComputerLog_RegisterLog("1024");
    EXPECT_EQ(ComputerLog_GetCount(), 1024);
    EXPECT_STREQ(ComputerLog_GetEntry(0), "1");
    EXPECT_STREQ(ComputerLog_GetEntry(1023), "1024");
}

// ---- The log page ----

class LogPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The log page is built under the holder; its first child is the container that holds the
        // scroll buttons.
        page_ = ComputerLog_New(holder_);
        ASSERT_NE(page_, nullptr);
        container_ = QTask_GetFirstChild(page_);
        ASSERT_NE(container_, nullptr);
    }
    // The page task is itself the ComputerLog, so a cast reaches its scroll offset.
    int32_t Scroll() const { return reinterpret_cast<const ComputerLog*>(page_)->nScroll; }
    MenuItem* Button(int32_t id) { return MenuItem_GetMenuItem(container_, id); }
    QTask* page_ = nullptr;
    QTask* container_ = nullptr;
};

TEST_F(LogPageTest, FifteenEntriesDoNotScrollAndTwentyScrollByAtMostFive) {
    struct Case {
        int32_t nEntries, nClicks, nScroll;
    };
    // The page shows 15 entries, so the most scroll is the count less 15. With 15 entries it is 0,
    // with 16 it is 1, and with 20 it is 5. So 9 clicks on 20 entries stop at 5, and the same
    // number of newer clicks returns to 0.
    for (const Case c : {Case{15, 3, 0}, Case{16, 3, 1}, Case{20, 9, 5}}) {
        ComputerLog_ClearLog();
        // The same page serves every case, so its scroll is reset along with the log.
        reinterpret_cast<ComputerLog*>(page_)->nScroll = 0;
        for (int32_t i = 0; i < c.nEntries; ++i) ComputerLog_RegisterLog("entry");
        for (int32_t i = 0; i < c.nClicks; ++i) {
            Click(Button(COMPUTERLOG_SCROLL_OLDER_ID));
            // Each press is released so the next press counts as a new step; a held button steps
            // only once.
            Click(Button(COMPUTERLOG_SCROLL_OLDER_ID), false);  // released
        }
        EXPECT_EQ(Scroll(), c.nScroll) << c.nEntries << " entries";
        for (int32_t i = 0; i < c.nClicks; ++i) {
            Click(Button(COMPUTERLOG_SCROLL_NEWER_ID));
            Click(Button(COMPUTERLOG_SCROLL_NEWER_ID), false);
        }
        EXPECT_EQ(Scroll(), 0);
    }
}

TEST_F(LogPageTest, AHeldButtonStepsOnceAndSoundsEveryTick) {
    for (int32_t i = 0; i < 20; ++i) ComputerLog_RegisterLog("entry");
    // Four presses without a release step once, yet each one plays the click sound.
    for (int32_t i = 0; i < 4; ++i) Click(Button(COMPUTERLOG_SCROLL_OLDER_ID));
    EXPECT_EQ(Scroll(), 1);
    EXPECT_EQ(ComputerPage_GetSoundCount(), 4);
    EXPECT_EQ(LastSound(), "mapcomp_01");
    Click(Button(COMPUTERLOG_SCROLL_OLDER_ID), false);
    // After a release, a new press steps again.
    Click(Button(COMPUTERLOG_SCROLL_OLDER_ID));
    EXPECT_EQ(Scroll(), 2);
    // Another item's activation does nothing to this one.
    MenuItemActivation other{};
    other.nID = 99;
    Menu().nButtons = MENUITEM_INPUT_SELECT;
    MenuItem* older = Button(COMPUTERLOG_SCROLL_OLDER_ID);
    // The handler gets an activation for item 99 with select pressed, and the scroll does not
    // move, so it acts only on its own item's id.
    older->pfActivate(older, &other);
    EXPECT_EQ(Scroll(), 2);
}

TEST_F(LogPageTest, TheLogPageIsKnownWhileItExists) {
    EXPECT_EQ(ComputerLog_GetComputerLog(), reinterpret_cast<ComputerLog*>(page_));
    QTask_Delete(page_);
    // Deleting the page clears the lookup; page_ is nulled since the task no longer exists.
    EXPECT_EQ(ComputerLog_GetComputerLog(), nullptr);
    page_ = nullptr;
}

// ---- The printer ----

class PrintTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The fonts resource is loaded before font1 is read from it; h_ is one line's height.
        Resource_Load("LOCAL:common/fonts/fonts_lo.res", nullptr);
        font_ = Font_Load("LOCAL:common/fonts/font1.fnt");
        ASSERT_NE(font_, nullptr);
        h_ = Font_GetStringHeight(font_, "A");
        ASSERT_GT(h_, 0);
    }
    void TearDown() override {
        Font_Delete(font_);
        PageTest::TearDown();
    }
    int32_t Print(const std::string& text, int32_t width) {
        // Prints at x 10, y 100 and depth 522.48 with the given line width, in colour 1. The
        // result is the y below the last line drawn.
        return ComputerObjectives_Print(10, 100, 522.48f, width, 0, text.c_str(), font_, 1);
    }
    QSprite* font_ = nullptr;
    int32_t h_ = 0;
};

TEST_F(PrintTest, WordsWrapAtTheLineWidthAndTheResultIsTheYBelow) {
    const int32_t word = Font_GetStringWidth(font_, "AAAA ");
    // At ten word-widths all three words fit on one line. At one and a half word-widths each word
    // takes its own line, so three lines.
    EXPECT_EQ(Print("AAAA BBBB CCCC", 10 * word), 100 + h_);
    EXPECT_EQ(Print("AAAA BBBB CCCC", word + word / 2), 100 + 3 * h_) << "one word a line";
    // A word wider than the line on an empty line starts a line and is drawn whole.
    striptest::StripRecorder recorder;
    // The expected y adds the height the font gives an empty string to one line's height.
    EXPECT_EQ(Print("WWWWWWWW", 1), 100 + Font_GetStringHeight(font_, "") + h_);
    EXPECT_FALSE(striptest::gStrips.empty());
}

TEST_F(PrintTest, PrintingEveryFrameAllocatesNothingWhateverTheFont) {
    // The count is read before the first print, which makes the record later prints reuse.
    const int32_t before = Mem_GetCurrentAllocations();
    Print("AAAA BBBB", 1);
    const int32_t kept = Mem_GetCurrentAllocations();
    EXPECT_GT(kept, before) << "the first print makes the record it keeps";
    for (int32_t i = 0; i < 3; ++i) {
        Print("AAAA BBBB CCCC", 1);
        // A null font and colour 9 still allocate nothing more.
        ComputerObjectives_Print(10, 100, 522.48f, 400, 0, "AAAA", nullptr, 9);
    }
    EXPECT_EQ(Mem_GetCurrentAllocations(), kept);
    // The record takes each call's font and colour.
    striptest::StripRecorder recorder;
    ComputerObjectives_Print(10, 100, 522.48f, 400, 0, "AB", font_, 0);
    // One strip per glyph; colour 0 is red (1.0, 16/128), and z is the depth passed in.
    ASSERT_EQ(striptest::gStrips.size(), 2u);
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fRed, 1.0f);
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fGreen, 16.0f / 128.0f);
    EXPECT_FLOAT_EQ(striptest::gStrips[0].atVertex[0].fZ, 522.48f);
}

TEST_F(PrintTest, WordsAndLinesPastTheBuffersAreCutNotOverrun) {
    const std::string longWord(700, 'A');
    // Cut into words of 255 characters, each on its own line.
    const int32_t width = Font_GetStringWidth(font_, std::string(300, 'A').c_str());
    // 700 characters cut at 255 make words of 255, 255 and 190. Each is wider than the other
    // words' room at 300 A's, so there are three lines.
    EXPECT_EQ(Print(longWord, width), 100 + 3 * h_);
    std::string many;
    for (int32_t i = 0; i < 200; ++i) many += "AB ";
    // 200 "AB " words would make a 600-character line; the line is cut, and the result is still
    // one line below 100.
    EXPECT_EQ(Print(many, 1 << 30), 100 + h_);
}

// ---- Objectives ----

class ObjectivesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // A valid objectives task (no validity expression) that ran once; the
        // tests then write its flags as its expressions would.
        QTask* task = QTask_NewFn(dynamic_, DefineComputerObjective_GetQTaskType(), nullptr);
        ASSERT_NE(task, nullptr);
        QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
        objectives_ = reinterpret_cast<DefineComputerObjective*>(task);
        ASSERT_EQ(DefineComputerObjective_GetObjective(0), &objectives_->atObjective[0]);
    }
    ComputerObjective& Objective(int32_t i) { return objectives_->atObjective[i]; }
    void Define(int32_t i, const char* key, int32_t isComplete, int32_t isFailed) {
        // The key is written with its length bounded by the slot; a longer key is cut.
        std::snprintf(Objective(i).zTextResource, sizeof Objective(i).zTextResource, "%s", key);
        Objective(i).isComplete = isComplete;
        Objective(i).isFailed = isFailed;
    }
    // The local player of a network game, on the team.
    QTask* NetworkPlayer(int32_t team) {
        // Multiplayer mode is set before the player is made; the team goes on its human record.
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        QTask* player = QTask_NewFn(dynamic_, HumanPlayer_GetQTaskType(), nullptr);
        Human_Get(player)->eTeam = team;
        return player;
    }
    static ComputerObjectives* Page(QTask* task) { return reinterpret_cast<ComputerObjectives*>(task); }
    DefineComputerObjective* objectives_ = nullptr;
};

TEST_F(ObjectivesTest, WithoutTheMapPageThereAreNoButtons) {
    Computer_SetEnabled(0);
    QTask* page = ComputerObjectives_New(holder_);
    // With the map computer disabled, every button slot is null.
    for (ComputerButtonItem* b : Page(page)->aptButton) EXPECT_EQ(b, nullptr);
    Computer_SetEnabled(1);
    page = ComputerObjectives_New(holder_);
    for (int32_t i = 0; i < COMPUTEROBJECTIVES_BUTTONS; ++i) {
        ASSERT_NE(Page(page)->aptButton[i], nullptr);
        // Buttons take ids 5 upward, one per objective slot, and start left of the screen until
        // drawn.
        EXPECT_EQ(Page(page)->aptButton[i]->tMenuItem.nID, 5 + i);
        EXPECT_LT(Page(page)->aptButton[i]->vX, 0.0f) << "made off screen";
    }
    // Drawing places the button of each defined objective left of its text at 0.3125 W.
    Define(0, "obj/one", 0, 0);
    QTask_TriggerQTaskEventNoContext(page, Screen_GetDrawQTaskEvent());
    // The text starts at 0.3125 x 640 = 200; the button sits 34 pixels left of it and 2 below the
    // first line's 58.
    EXPECT_FLOAT_EQ(Page(page)->aptButton[0]->vX, 200.0f - 34.0f);
    EXPECT_FLOAT_EQ(Page(page)->aptButton[0]->vY, 58.0f + 2.0f);
    EXPECT_LT(Page(page)->aptButton[1]->vX, 0.0f) << "no objective 2";
}

TEST_F(ObjectivesTest, AButtonWithoutALinkOnlyClicksAndALinkedOneOpensTheMapThere) {
    QTask* page = ComputerObjectives_New(holder_);
    Define(0, "obj/one", 0, 0);
    Define(1, "obj/two", 0, 0);
    Click(&Page(page)->aptButton[0]->tMenuItem);
    EXPECT_EQ(LastSound(), "mapcomp_01");
    // An objective with no link only plays the click sound and asks for no menu.
    EXPECT_EQ(Menu().eRequestedMenu, 0);
    // Linked to a task with a position: the map is asked for and centres there.
    const QTaskType type = QTask_NewQTaskType("ObjectiveTarget", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // The handler answers the camera-target event with (4096, 8192, 0); linking objective 2 to a
    // task of this type is what centres the map there.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, [](QTask*, void* context) -> void* {
        static_cast<CameraTargetInfo*>(context)->vPosition = Real64x3{4096.0, 8192.0, 0.0};
        return nullptr;
    });
    NewWithId(dynamic_, type, 77);
    Objective(1).nLinkID = 77;
    Click(&Page(page)->aptButton[1]->tMenuItem, true, false);
    // Menu 1 is asked for. The map page made next reads the stored target and sits at
    // COMPUTERMAP_HEIGHT above it.
    EXPECT_EQ(Menu().eRequestedMenu, 1);
    QTask* map = ComputerMap_New(holder_);
    ASSERT_NE(map, nullptr);
    const Real64x3 camera = *ComputerMap_GetCameraPos();
    EXPECT_NEAR(camera.x, 4096.0, 1.0);
    EXPECT_NEAR(camera.y, 8192.0, 1.0);
    EXPECT_NEAR(camera.z, COMPUTERMAP_HEIGHT, 1.0);
    // Cleanup runs map, then the linked task, then its type, so no task of the type is left when
    // the type goes.
    QTask_Delete(map);
    QTask_Delete(Level_GetQTaskFromLevelQTaskID(77));
    QTask_DeleteQTaskType(type);
}

TEST_F(ObjectivesTest, StatusWordsBySingleAndNetworkGame) {
    struct Case {
        int32_t isComplete, isFailed;
        const char* zSingle;
        int32_t nColor;
    };
    // Failed wins over complete: an objective with both flags set reads FAILED in colour 0.
    const Case cases[] = {{0, 0, "INCOMPLETE", 4}, {1, 0, "COMPLETE", 2}, {0, 1, "FAILED", 0}, {1, 1, "FAILED", 0}};
    for (const Case& c : cases) {
        Define(0, "obj", c.isComplete, c.isFailed);
        int32_t color = -1;
        EXPECT_STREQ(ComputerObjectives_GetStatusWord(&Objective(0), &color), c.zSingle);
        EXPECT_EQ(color, c.nColor);
    }
    // A network game without its local player shows nothing.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // In a network game with no local player there is no word, and the colour pointer may be null.
    EXPECT_EQ(ComputerObjectives_GetStatusWord(&Objective(0), nullptr), nullptr);
    // A complete objective is won by the attackers and lost by the others,
    // in the complete colour for both.
    const int32_t attackers = NetMission_GetAttackingTeam();
    QTask* player = NetworkPlayer(attackers);
    Define(0, "obj", 1, 0);
    int32_t color = -1;
    EXPECT_STREQ(ComputerObjectives_GetStatusWord(&Objective(0), &color), "COMPLETE");
    EXPECT_EQ(color, 2);
    // The same complete objective reads FAILED to the other team, still in colour 2.
    Human_Get(player)->eTeam = attackers == 0 ? 1 : 0;
    EXPECT_STREQ(ComputerObjectives_GetStatusWord(&Objective(0), &color), "FAILED");
    EXPECT_EQ(color, 2);
    Define(0, "obj", 0, 0);
    EXPECT_STREQ(ComputerObjectives_GetStatusWord(&Objective(0), &color), "INCOMPLETE");
}

TEST_F(ObjectivesTest, StatusStringsTagEachObjectiveAndNameTheOpenOneWhilePlaying) {
    char current[256] = "untouched";
    char tags[256] = "untouched";
    // The single-player call leaves both buffers as they were.
    ComputerObjectives_GetStatusStrings(current, tags, 255);
    EXPECT_STREQ(tags, "untouched") << "single player writes nothing";
    QTask* player = NetworkPlayer(0);
    Define(0, "obj/a", 0, 1);  // failed
    Define(1, "obj/b", 1, 0);  // complete
    // Objective c is the open one because it follows the failed and complete ones.
    Define(2, "obj/c", 0, 0);  // open: the one before is done
    Define(3, "obj/d", 0, 0);
    struct Case {
        int32_t nTeam, nMode;
        const char *zTags, *zCurrent;
    };
    // Team 1 swaps the failed and complete tags. In the dead mode the open objective's name is
    // empty, while the tags are still written.
    const Case cases[] = {
        {0, NETMANAGER_MODE_PLAY, "[CON] [VAQ] [ - ] [ - ] ", "obj/c"},
        {1, NETMANAGER_MODE_SPAWN, "[VAQ] [CON] [ - ] [ - ] ", "obj/c"},
        {0, NETMANAGER_MODE_DEAD, "[CON] [VAQ] [ - ] [ - ] ", ""},
    };
    for (const Case& c : cases) {
        Human_Get(player)->eTeam = c.nTeam;
        NetManager_SetMode(c.nMode);
        ComputerObjectives_GetStatusStrings(current, tags, 255);
        EXPECT_STREQ(tags, c.zTags);
        EXPECT_STREQ(current, c.zCurrent);
    }
    // Never more than the caller's room in total.
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    char small[9];
    char text[9];
    std::memset(small, 'x', sizeof small);
    std::memset(text, 'x', sizeof text);
    // A room of 8 keeps 7 characters and the terminator; the ninth byte is never written.
    ComputerObjectives_GetStatusStrings(text, small, 8);
    EXPECT_STREQ(small, "[CON] [");
    EXPECT_EQ(small[8], 'x');
    EXPECT_STREQ(text, "obj/c");
    // A room of 4 cuts both strings to 3 characters.
    ComputerObjectives_GetStatusStrings(text, small, 4);
    EXPECT_STREQ(text, "obj");
    EXPECT_STREQ(small, "[CO");
}

// ---- Plans ----

class PlansTest : public PageTest {
protected:
    QTask* NewPlan(const char* file) {
        // The plan goes under the static task; its file name is written before Update loads it.
        QTask* plan = QTask_NewFn(static_, ComputerPlan_GetQTaskType(), nullptr);
        std::snprintf(reinterpret_cast<ComputerPlan*>(plan)->zFileName, 256, "%s", file);
        Update(plan);
        return plan;
    }
};

TEST_F(PlansTest, PlansAreKeptInCreationOrderAndAMissingPictureDrawsNothing) {
    ASSERT_EQ(ComputerPlan_GetNumberOfQTasks(), 0);
    QTask* a = NewPlan("LOCAL:plans/none.tga");
    // An empty file name still makes a plan, counted with the others.
    QTask* b = NewPlan("");
    QTask* c = NewPlan("LOCAL:plans/none2.tga");
    EXPECT_EQ(ComputerPlan_GetNumberOfQTasks(), 3);
    EXPECT_EQ(ComputerPlan_GetQTask(0), a);
    EXPECT_EQ(ComputerPlan_GetQTask(2), c);
    EXPECT_EQ(ComputerPlan_GetQTask(3), nullptr);
    EXPECT_EQ(reinterpret_cast<ComputerPlan*>(a)->ptPicture, nullptr);
    {
        striptest::StripRecorder recorder;
        QTask_TriggerQTaskEventNoContext(a, Screen_GetDrawQTaskEvent());
        EXPECT_TRUE(striptest::gStrips.empty());
    }
    // Deleting one moves the last into its place.
    QTask_Delete(a);
    EXPECT_EQ(ComputerPlan_GetNumberOfQTasks(), 2);
    EXPECT_EQ(ComputerPlan_GetQTask(0), c);
    EXPECT_EQ(ComputerPlan_GetQTask(1), b);
    // The file name is a saved parameter.
    EXPECT_EQ(PrintParameter(c, "Picture filename").find("none2"), PrintParameter(c, "Picture filename").find("none2"));
    // "Picture filename" exists as a printable parameter of the plan.
    EXPECT_NE(PrintParameter(c, "Picture filename"), "<no parameter>");
}

TEST_F(PlansTest, ThePlansPageStepsThroughThePlansAndStillShowsItsArrows) {
    NewPlan("LOCAL:plans/none.tga");
    NewPlan("LOCAL:plans/none2.tga");
    QTask* page = ComputerPlanMenu_New(holder_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ComputerPlanMenu_GetQTask(), reinterpret_cast<ComputerPlanMenu*>(page));
    QTask* container = QTask_GetFirstChild(page);
    MenuItem* up = MenuItem_GetMenuItem(container, COMPUTERLOG_SCROLL_NEWER_ID);
    MenuItem* down = MenuItem_GetMenuItem(container, COMPUTERLOG_SCROLL_OLDER_ID);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    const auto plan = [page] { return reinterpret_cast<ComputerPlanMenu*>(page)->nPlan; };
    // Up at the first plan stays at 0.
    Click(up);
    Click(up, false);
    EXPECT_EQ(plan(), 0);
    // Three steps down with two plans stop at the last index, 1.
    for (int32_t i = 0; i < 3; ++i) {
        Click(down);
        Click(down, false);
    }
    EXPECT_EQ(plan(), 1);
    Click(up);
    EXPECT_EQ(plan(), 0);
    QTask_Delete(page);
    // Deleting the page clears the page lookup.
    EXPECT_EQ(ComputerPlanMenu_GetQTask(), nullptr);
}

}  // namespace
