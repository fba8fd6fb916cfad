// The menu manager: menus built from scripts, the state machine with its
// fades, focus and TAB lists, the menu key, the demo timer, the script
// functions, the resource tables and the link the session calls through.
#include "ui/menu/menumanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/resource.h"
#include "foundation/pc_appcontext.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "mkdata/spritewriter.h"
#include "presentation/screen.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/cursor.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menuloader.h"
#include "ui/hud/statusscreen.h"
#include "levelobjects/areaactivateqtask.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"

namespace {

// A window of the test menus: a name the log uses, and the focus flags as
// task-file parameters.
struct TestWindow {
    // Kept first, so a QTask pointer to a window can be cast to TestWindow; the Is Selectable and
    // Is TabStop offsets are taken within MenuWindow and land on the same bytes only because it
    // sits at offset 0.
    MenuWindow tWindow;
    // Empty for the unnamed group window, which Log skips. Screens get one letter (A, B) and their
    // windows longer names, and WindowChange tells the two apart by that.
    char zName[16];
};
// Registered anew in each SetUp and deleted in TearDown, so every test starts from a fresh window
// type.
QTaskType gWindowType = QTASK_TYPE_UNDEFINED;
// The list WindowGetList hands out, so loading a script can fill Name, Is Selectable and Is
// TabStop from the Task_New arguments in that order.
ParameterList* gWindowList = nullptr;
// Entries read "what:name", e.g. "init:A" or "run:a1"; tests search it for the order and count of
// events.
std::vector<std::string> gLog;
// The current manager's active id when a window's data was read back.
std::vector<int32_t> gIdAtChange;

// Takes the task as a TestWindow, so it must only be linked to gWindowType handlers. Unnamed
// windows leave no entry.
void Log(QTask* task, const char* what) {
    const char* name = reinterpret_cast<TestWindow*>(task)->zName;
    if (name[0]) gLog.push_back(std::string(what) + ":" + name);
}
// Answers the parameter-list query by writing the list through the context pointer; the return
// value is not used as the answer.
void* WindowGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = gWindowList;
    return nullptr;
}
// Logs the event, then passes it to the MenuWindow base handler so the base's own init-data work
// still runs.
void* WindowInit(QTask* task) {
    Log(task, "init");
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}
// Logs the event and, for screens only, the manager's active id at that moment. The test on
// RequestScreen uses this to show the old screen's data is read before the id changes to the new
// one.
void* WindowChange(QTask* task) {
    Log(task, "change");
    // Screens have one-letter names.
    if (std::strlen(reinterpret_cast<TestWindow*>(task)->zName) == 1) gIdAtChange.push_back(MenuManager_GetActiveMenu());
    // Forwarded like the other handlers, so the base change-data behaviour is kept.
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}
// Every run a window receives is logged; tests use "run:A" to see that the manager's run reached
// the screen.
void* WindowRun(QTask* task) {
    Log(task, "run");
    // Forwarded to the base so MenuWindow still handles its run, including the key it is given.
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

// The parameter order of each declaration must match the argument order TwoScreenMenu passes to
// Task_New. The TestWindow one matches the three entries of gWindowList.
constexpr char kDeclarations[] =
    "Task_DeclareParameters(\"MenuManager\", \"Default menuscreen expression\", \"VarString\", "
    "\"Current menuscreen\", \"Int32\", \"Resource path\", \"String256\", \"isOwnDisplay\", \"bool8\", "
    "\"Enable demo expression\", \"VarString\");\n"
    "Task_DeclareParameters(\"TestWindow\", \"Name\", \"String16\", \"Is Selectable\", \"bool8\", "
    "\"Is TabStop\", \"bool8\");\n";

// The defaults give a menu that opens on screen 901 in the shared display, has no demo expression
// and loads the shared menu resource pack.
struct MenuOptions {
    // Read as the menu's default-screen expression, so it must evaluate to an id that the script
    // gives a screen.
    const char* zDefault = "901";
    int32_t isOwnDisplay = 0;
    // Empty means the script passes no demo expression. The demo test sets "1" and also builds
    // with isDemo set.
    const char* zDemo = "";
    const char* zResources = "LOCAL:menusystem/menusystem.res";
};

// Two screens: A (901) with two selectable windows, a group holding a third
// and two TAB stops; B (902) with one selectable window.
std::string TwoScreenMenu(const MenuOptions& o) {
    // The manager's own arguments: default expression, current screen -1, resource path,
    // own-display flag, demo expression. The screens follow as its children inside the same
    // Task_New.
    char head[512];
    // The fields are pasted into script text, so a quote in any option string would break the
    // script.
    std::snprintf(head, sizeof head, "Task_New(-1, \"MenuManager\", \"\", \"%s\", -1, \"%s\", %d, \"%s\",\n",
                  o.zDefault, o.zResources, o.isOwnDisplay, o.zDemo);
    // The group window under A is unnamed and not selectable, while a3 inside it is. "inner" sits
    // under a3 and is expected to be skipped, which gives A three selectable windows and two TAB
    // stops.
    return std::string(kDeclarations) + head +
           "  Task_New(901, \"TestWindow\", \"\", \"A\", 0, 0,\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"a1\", 1, 0),\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"a2\", 1, 0),\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"\", 0, 0,\n"
           "      Task_New(-1, \"TestWindow\", \"\", \"a3\", 1, 0,\n"
           "        Task_New(-1, \"TestWindow\", \"\", \"inner\", 1, 0))),\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"t1\", 0, 1),\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"t2\", 0, 1)),\n"
           "  Task_New(902, \"TestWindow\", \"\", \"B\", 0, 0,\n"
           "    Task_New(-1, \"TestWindow\", \"\", \"b1\", 1, 0)));\n";
}

// A game of the test's own that records its pause.
int32_t gPaused = 0;
// An empty QTask whose address stands for the running game; only its identity is compared.
QTask gGame{};
QTask* gPlayer = nullptr;
// Starts from a copy of the neutral table and replaces only the game, player and pause hooks. The
// lambdas capture nothing, so they convert to the table's plain function pointers.
GameStateTable PausableGame() {
    GameStateTable table = *GameState_GetNeutralTable();
    table.pfGetGame = [] { return &gGame; };
    table.pfGetPlayerQTask = [](int32_t) { return gPlayer; };
    // The pause flag lives in gPaused, so a test can set it by hand and then see whether the
    // manager clears or sets it.
    table.pfIsPaused = [] { return gPaused; };
    table.pfSetPaused = [](int32_t flag) { gPaused = flag; };
    return table;
}
// Built once at start-up; tests install it by pointer, so it must outlive every test, and TearDown
// uninstalls it.
const GameStateTable kPausableGame = PausableGame();

std::vector<std::string> gWarnings;
// Keeps every warning text, with a null text stored as empty, so a test can check after the fact
// that a limit was reported.
void KeepWarning(const char* text) { gWarnings.emplace_back(text ? text : ""); }
// Matches on a substring, so a test can check a message by its fixed part alone.
bool Warned(const char* part) {
    for (const std::string& w : gWarnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// A flow of the test's own that records the events and frequencies asked of it.
std::vector<int32_t> gFlowEvents;
// Each frequency the manager sets is appended in order. The main-menu test expects 60 on building
// and 30 when the game starts.
std::vector<int32_t> gFrequencies;
// Reports a frequency of 30, which the main menu saves and gives back. Every other hook returns
// nothing or zero, so the only visible effects are the recorded events and frequencies.
constexpr FlowClockTable kRecordingFlow = {
    .pfGetQTask = [] { return static_cast<QTask*>(nullptr); },
    .pfRequestEvent = [](int32_t event) { gFlowEvents.push_back(event); },
    .pfGetFrequency = [] { return 30; },
    .pfGetTicks = [] { return 0; },
    .pfGetDrawDeltaTime = [] { return 0; },
    .pfSuspendTiming = [] {},
    .pfResumeTiming = [] {},
    .pfGetDrawInterpolateQTaskEvent = [] { return QTASK_EVENT_NULL; },
    .pfGetDrawInterpolateQTaskList = [] { return static_cast<QTaskList*>(nullptr); },
    .pfSetFrequency = [](int32_t frequency) { gFrequencies.push_back(frequency); },
};

// Every test builds its menus under holder_ from a fresh script file in the fixture directory, and
// all the global recorders are cleared in SetUp.
class MenuManagerTest : public vaq2test::ChainFixture {
protected:
    // The base fixture is set up first, since the type registration and the script files below
    // rely on it.
    void SetUp() override {
        ChainFixture::SetUp();
        gLog.clear();
        gIdAtChange.clear();
        gFlowEvents.clear();
        gFrequencies.clear();
        gWarnings.clear();
        // Warnings are routed into gWarnings for the whole test.
        LDebug_SetWarning(KeepWarning);
        gPaused = 0;
        gPlayer = nullptr;
        // TestWindow derives from MenuWindow, so the manager treats it as one of its windows,
        // while its size leaves room for the name.
        gWindowType = QTask_NewQTaskType("TestWindow", sizeof(TestWindow), MenuWindow_GetQTaskType(), 0);
        // Each AddParameter returns the list to keep, so the pointer is reassigned every time.
        gWindowList = ParameterList_New(3);
        gWindowList = ParameterList_AddParameter(gWindowList, offsetof(TestWindow, zName),
                                                 Level_GetParameterTypeString16(), "Name", 1, nullptr);
        gWindowList = ParameterList_AddParameter(gWindowList, offsetof(MenuWindow, isSelectable),
                                                 Level_GetParameterTypebool8(), "Is Selectable", 1, nullptr);
        gWindowList = ParameterList_AddParameter(gWindowList, offsetof(MenuWindow, isTabStop),
                                                 Level_GetParameterTypebool8(), "Is TabStop", 1, nullptr);
        // The parameter-list query is the only handler linked with a context; init data, change
        // data and run are linked without one.
        QTask_LinkQTaskEventHandlerFn(gWindowType, ParameterList_GetGetParameterListQTaskEvent(), WindowGetList);
        QTask_LinkQTaskEventHandlerNoContextFn(gWindowType, MenuWindow_GetInitDataEvent(), WindowInit);
        QTask_LinkQTaskEventHandlerNoContextFn(gWindowType, MenuWindow_GetChangeDataEvent(), WindowChange);
        QTask_LinkQTaskEventHandlerNoContextFn(gWindowType, QTASK_EVENT_RUN, WindowRun);
        Level_SetQTaskTypeSaved(gWindowType);
        // A plain root task for managers, so deleting it in TearDown removes whatever a test built
        // under it.
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // Undoes what tests change globally: a key held in Keyboard_tKeyboard would leak into the next
    // test, and so would an installed game table.
    void TearDown() override {
        QTask_Delete(holder_);
        // second_ is only set by the test that builds a second manager under its own root.
        if (second_) QTask_Delete(second_);
        std::memset(&Keyboard_tKeyboard, 0, sizeof Keyboard_tKeyboard);
        GameState_InstallTable(nullptr);
        QTask_DeleteQTaskType(gWindowType);
        ParameterList_Delete(gWindowList);
        gWindowList = nullptr;
        ChainFixture::TearDown();
    }

    // Writes the two-screen script with the given options and builds a manager from it. The
    // argument after the file name is passed as 0 here, while the main-menu test passes 1.
    MenuManager* Build(const MenuOptions& o = {}, int32_t isStartOpen = 1, int32_t isDemo = 0,
                       QTask* parent = nullptr) {
        // A new name each time: a script's bytecode of the same second would be
        // taken as up to date.
        const std::string name = "testmenu" + std::to_string(nScripts_++) + ".qsc";
        vaq2test::WriteFile(dir_.file(name), TwoScreenMenu(o));
        // parent defaults to holder_ so TearDown deletes the manager with it.
        return reinterpret_cast<MenuManager*>(
            MenuManager_New(parent ? parent : holder_, name.c_str(), 0, isStartOpen, isDemo));
    }
    // One call equals one run tick of the manager's state machine.
    static void Run(MenuManager* m, int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i) QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    }
    // A draw pass. Fades end only after draw passes, so a test that never calls this models a
    // server.
    static void Draw(MenuManager* m) { QTask_TriggerQTaskEventNoContext(&m->tQTask, Screen_GetDrawQTaskEvent()); }
    // Open on screen A and faded in: interactive.
    MenuManager* BuildInteractive(const MenuOptions& o = {}) {
        // Trace: one run activates 901 and enters FADE_IN. Eight more runs reach full fade, since
        // this is not the menu's own display. Two draws complete the fade, and the last run moves
        // to INTERACTIVE.
        MenuManager* m = Build(o);
        Run(m, 9);
        Draw(m);
        Draw(m);
        Run(m);
        EXPECT_EQ(m->eState, MENUMANAGER_STATE_INTERACTIVE);
        return m;
    }
    // The manager's selected window, or null while TAB focus is on a stop.
    static MenuWindow* Selected(const MenuManager* m) {
        return MenuManager_GetSelectedWindow(const_cast<QTask*>(&m->tQTask));
    }
    // Empty when nothing is selected, so string comparisons never see null.
    static const char* Focused(const MenuManager* m) {
        const MenuWindow* w = Selected(m);
        return w ? reinterpret_cast<const TestWindow*>(w)->zName : "";
    }
    // Depth-first over the whole subtree, so windows under groups are found too. The first match
    // in child order wins.
    static QTask* Named(QTask* root, const char* name) {
        for (QTask* c = QTask_GetFirstChild(root); c; c = QTask_GetNextSibling(c)) {
            if (QTask_IsQTaskTypeDerived(c->nType, gWindowType) &&
                std::string(reinterpret_cast<TestWindow*>(c)->zName) == name)
                return c;
            // Only non-null results return early, so a miss in one subtree still lets the search
            // go on to the later siblings.
            if (QTask* found = Named(c, name)) return found;
        }
        return nullptr;
    }
    // Keys go into the key-interface buffer and are read on the manager's next run, so each test
    // pairs Keys with a Run.
    static void Keys(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys) KeyInterface_AddKeyToBuffer(k);
    }
    static bool HasSymbol(const char* name) {
        // Only whether the symbol exists matters; the symbol itself is not used.
        Symbol* symbol = nullptr;
        return Symbol_Find(name, &symbol) != nullptr;
    }

    QTask* holder_ = nullptr;
    QTask* second_ = nullptr;
    // Counts the scripts written in this test; Build and the menu-loader test share it, so file
    // names never repeat.
    int32_t nScripts_ = 0;
};

// ---- Building and activation ----

TEST_F(MenuManagerTest, StateZeroActivatesTheScreenWithDataAndFocusesItsFirstSelectableWindow) {
    // Right after building, no run has happened yet: the state is still ACTIVATE_WITH_DATA and no
    // screen is active.
    MenuManager* m = Build();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MenuManager_GetQTask(), &m->tQTask);
    EXPECT_STREQ(m->zTaskPath, "testmenu0.qsc");
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    EXPECT_EQ(m->nSavedFrequency, -1);
    EXPECT_EQ(m->isNavigationEnabled, 1);
    // The single run performs the activation, so the screen, its focus lists and the first focus
    // are all set when it returns.
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_FADE_IN);
    ASSERT_EQ(m->ptActiveScreen, Level_GetQTaskFromLevelQTaskID(901));
    // The data is written before the activation run; the run reaches the
    // screen's windows; "inner" sits under a selectable window and is skipped.
    ASSERT_GE(gLog.size(), 2u);
    // The init-data event comes before any run entry, which shows the data is written before the
    // activation run.
    EXPECT_EQ(gLog[0], "init:A");
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "run:A"), gLog.end());
    // a1, a2 and a3 make three; "inner" is not counted because it sits under a selectable window.
    EXPECT_EQ(m->nSelectable, 3);
    EXPECT_EQ(m->nTabStop, 2);
    EXPECT_STREQ(Focused(m), "a1");
    EXPECT_EQ(Selected(m)->isSelected, 1);
    // All three fade counters start at zero, so the fade-in begins from nothing.
    EXPECT_EQ(m->nFadeCount + m->nFadeDrawn + m->nFadeDrawnBefore, 0);
    EXPECT_EQ(m->tInputContext.isActivated, 0);
}

TEST_F(MenuManagerTest, AFadeTakesEightTicksOrSixteenOnItsOwnDisplayAndEndsAfterTwoDrawPasses) {
    // The same timing is checked for the shared display and the menu's own display.
    for (const int32_t isOwnDisplay : {0, 1}) {
        SCOPED_TRACE(isOwnDisplay);
        MenuOptions o;
        o.isOwnDisplay = isOwnDisplay;
        MenuManager* m = Build(o);
        // This first run activates the screen and is not counted in the fade ticks.
        Run(m);
        const int32_t ticks = isOwnDisplay ? 16 : 8;
        // For the shared display that is 7 ticks, one short of full; the next run reaches
        // MENUMANAGER_FADE_FULL.
        Run(m, ticks - 1);
        EXPECT_LT(m->nFadeCount, MENUMANAGER_FADE_FULL);
        Run(m);
        EXPECT_EQ(m->nFadeCount, MENUMANAGER_FADE_FULL);
        // No draw pass (a server): the fade never ends.
        Run(m, 100);
        EXPECT_EQ(m->eState, MENUMANAGER_STATE_FADE_IN);
        Draw(m);
        Run(m);
        EXPECT_EQ(m->eState, MENUMANAGER_STATE_FADE_IN) << "one draw pass is not enough";
        // After one draw the widgets already read full fade, even though the state has not
        // changed.
        EXPECT_EQ(m->nFadeForWidgets, MENUMANAGER_FADE_FULL);
        Draw(m);
        Run(m);
        EXPECT_EQ(m->eState, MENUMANAGER_STATE_INTERACTIVE);
        // Deleted here because the loop builds a new manager for each case.
        QTask_Delete(&m->tQTask);
    }
}

// ---- Keys and focus ----

TEST_F(MenuManagerTest, UpAndDownWrapAroundTheSelectableWindowsAndTabReturnsToTheFocus) {
    // Starts interactive with a1 focused; the list to cycle through is a1, a2, a3.
    MenuManager* m = BuildInteractive();
    // Two Downs move a1 to a2 to a3 within one run, so several buffered keys are all taken in a
    // single run.
    Keys({KEYINTERFACE_DOWN, KEYINTERFACE_DOWN});
    Run(m);
    EXPECT_STREQ(Focused(m), "a3");
    Keys({KEYINTERFACE_DOWN});
    Run(m);
    EXPECT_STREQ(Focused(m), "a1") << "Down on the last focuses the first";
    Keys({KEYINTERFACE_UP});
    Run(m);
    EXPECT_STREQ(Focused(m), "a3") << "Up on the first focuses the last";
    // Moving the focus clears isSelected on the window that lost it.
    EXPECT_EQ(reinterpret_cast<MenuWindow*>(Named(m->ptActiveScreen, "a1"))->isSelected, 0);

    // Enter reaches the focused window.
    Keys({KEYINTERFACE_ENTER});
    Run(m);
    // The key is handed to the focused window and recorded in its nKey.
    EXPECT_EQ(Selected(m)->nKey, KEYINTERFACE_ENTER);

    // TAB leaves the focus for the first stop, then the second; past the last
    // the window that had focus has it again.
    auto* t1 = reinterpret_cast<MenuWindow*>(Named(m->ptActiveScreen, "t1"));
    auto* t2 = reinterpret_cast<MenuWindow*>(Named(m->ptActiveScreen, "t2"));
    Keys({KEYINTERFACE_TAB});
    Run(m);
    // While a TAB stop is active no window is selected, so Selected returns null.
    EXPECT_EQ(Selected(m), nullptr);
    EXPECT_EQ(t1->isTabActive, 1);
    Keys({KEYINTERFACE_TAB});
    Run(m);
    EXPECT_EQ(t1->isTabActive, 0);
    EXPECT_EQ(t2->isTabActive, 1);
    Keys({KEYINTERFACE_TAB});
    Run(m);
    EXPECT_EQ(t2->isTabActive, 0);
    // After t2 the TAB cycle ends and focus goes back to a3, the window that held it before the
    // first TAB.
    EXPECT_STREQ(Focused(m), "a3");

    // With navigation off only Escape is taken; the rest are dropped, not kept.
    m->isNavigationEnabled = 0;
    Keys({KEYINTERFACE_DOWN, KEYINTERFACE_ESCAPE});
    Run(m);
    EXPECT_STREQ(Focused(m), "a3");
    EXPECT_EQ(m->tInputContext.isEscape, 1);
    m->isNavigationEnabled = 1;
    Run(m);
    EXPECT_STREQ(Focused(m), "a3");
    // isEscape is set only for the run that took the key and reads 0 on the following run.
    EXPECT_EQ(m->tInputContext.isEscape, 0);
}

// Deleting the focused window makes the next run rebuild the list and focus its first entry.
TEST_F(MenuManagerTest, AFocusedWindowThatStopsBeingSelectableHandsTheFocusToTheFirst) {
    MenuManager* m = BuildInteractive();
    Keys({KEYINTERFACE_DOWN});
    Run(m);
    ASSERT_STREQ(Focused(m), "a2");
    // a2 is removed from the tree entirely, so it is gone from the selectable list as well as from
    // the focus.
    QTask_Delete(Named(m->ptActiveScreen, "a2"));
    Run(m);
    EXPECT_STREQ(Focused(m), "a1");
    EXPECT_EQ(m->nSelectable, 2);
}

TEST_F(MenuManagerTest, TheFocusListsKeepThirtyTwoWindowsAndWarnAboutMore) {
    MenuManager* m = BuildInteractive();
    // Each pass adds one selectable and one TAB-stop window. Together with the original three and
    // two that gives 43 and 42, both over the 32 limit.
    for (int32_t i = 0; i < 40; ++i) {
        auto* w = reinterpret_cast<MenuWindow*>(QTask_NewFn(m->ptActiveScreen, gWindowType, nullptr));
        w->isSelectable = 1;
        auto* t = reinterpret_cast<MenuWindow*>(QTask_NewFn(m->ptActiveScreen, gWindowType, nullptr));
        t->isTabStop = 1;
    }
    // Activating the screen again rebuilds both lists from the enlarged window set.
    MenuManager_ActivateScreen(&m->tQTask, 901, 0);
    EXPECT_EQ(m->nSelectable, MENUMANAGER_MAX_SELECTABLE);
    EXPECT_EQ(m->nTabStop, MENUMANAGER_MAX_TAB_STOPS);
    EXPECT_TRUE(Warned("more than 32 selectable windows"));
    EXPECT_TRUE(Warned("more than 32 TAB stops"));
    // A later run rebuilds the list again, and the count stays capped.
    Run(m);
    EXPECT_EQ(m->nSelectable, MENUMANAGER_MAX_SELECTABLE);
}

// ---- The idle menu: the menu key and a failed level ----

TEST_F(MenuManagerTest, EscapeWhileIdleOpensTheDefaultScreenAndPausesASinglePlayerGame) {
    // The pausable game is installed and the mode set to single player, which is the case where
    // the open menu is expected to pause.
    GameState_InstallTable(&kPausableGame);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    MenuOptions o;
    o.zDefault = "902";
    // Passing 0 for isStartOpen leaves the manager idle. zDefault 902 makes the menu key open
    // screen B.
    MenuManager* m = Build(o, 0);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_IDLE);
    // Closed, the menu keeps the game running.
    gPaused = 1;
    Run(m);
    EXPECT_EQ(gPaused, 0);
    EXPECT_EQ(MenuManager_IsInGameMenuEnabled(), 0);

    // Switched off first, to show that opening the menu switches navigation back on.
    m->isNavigationEnabled = 0;
    // Key slot 30 is held down directly in the keyboard array rather than buffered.
    Keyboard_tKeyboard.abyKey[30] = KEYBOARD_KEY_DOWN;
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    EXPECT_EQ(m->nActiveScreenID, 902);
    EXPECT_EQ(m->isNavigationEnabled, 1);
    EXPECT_EQ(gPaused, 1);
    EXPECT_EQ(MenuManager_IsInGameMenuEnabled(), 1);
    // The run after opening activates screen 902 with data.
    Run(m);
    EXPECT_EQ(m->ptActiveScreen, Level_GetQTaskFromLevelQTaskID(902));

    // A key held down counts once: back to idle, it does not open again.
    m->eState = MENUMANAGER_STATE_IDLE;
    Run(m, 3);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_IDLE);
    // Releasing for one run lets the next press count as new.
    Keyboard_tKeyboard.abyKey[30] = 0;
    Run(m);
    Keyboard_tKeyboard.abyKey[30] = KEYBOARD_KEY_DOWN;
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
}

// ---- The demo ----

TEST_F(MenuManagerTest, TheDemoStartsOnThe3602ndQuietRunAndAStackedScreenHoldsItOff) {
    // The recording flow shows when the demo asks for an event.
    FlowClock_InstallTable(&kRecordingFlow);
    MenuOptions o;
    o.zDemo = "1";
    o.zDefault = "";
    // Idle, with the demo allowed and demo expression "1"; zDefault is empty, so the manager is
    // given no default-screen expression.
    MenuManager* m = Build(o, 0, 1);
    // The first 3601 quiet runs ask the flow for nothing; the 3602nd run does.
    Run(m, 3601);
    ASSERT_EQ(MenuManager_GetQTask(), &m->tQTask);
    EXPECT_TRUE(gFlowEvents.empty());
    // The manager deletes itself on this run, so m must not be used afterwards; it is rebuilt
    // below.
    Run(m);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr) << "the manager deleted itself";
    // Exactly one event is requested, the intro again.
    EXPECT_EQ(gFlowEvents, std::vector<int32_t>{FLOW_EVENT_INTRO_AGAIN});

    // A mouse move starts the count again; a stacked screen keeps it at 0.
    m = Build(o, 0, 1);
    Run(m, 3000);
    // Moving the mouse counts as input and restarts the quiet count.
    m->tInputContext.nMouseX += 5;
    // 3000 runs before the move plus 3601 after it: the total passes 3601 but the count since the
    // move does not, so the manager is still there.
    Run(m, 3601);
    ASSERT_EQ(MenuManager_GetQTask(), &m->tQTask);
    // With a screen pushed, the count is held at 0, so even 5000 runs do not start the demo.
    MenuManager_PushScreen(902, MENUMANAGER_STATE_IDLE, MENUMANAGER_STATE_IDLE);
    Run(m, 5000);
    EXPECT_EQ(MenuManager_GetQTask(), &m->tQTask);
    FlowClock_InstallTable(nullptr);
}

// ---- The main menu ----

TEST_F(MenuManagerTest, AMainMenuRunsTheFlowAt60UntilItLeavesForTheGame) {
    FlowClock_InstallTable(&kRecordingFlow);
    // Built from the sample main-menu script rather than the test script, with 1 in the argument
    // slot that Build passes as 0.
    auto* m = reinterpret_cast<MenuManager*>(MenuManager_New(holder_, "LOCAL:menusystem\\mainmenu.qsc", 1, 1, 1));
    ASSERT_NE(m, nullptr);
    // The frequency reported by the flow before the switch is kept in nSavedFrequency so it can be
    // given back.
    EXPECT_EQ(m->nSavedFrequency, 30);
    EXPECT_EQ(gFrequencies, std::vector<int32_t>{60});
    EXPECT_EQ(m->isMusic, 1);
    EXPECT_EQ(m->isDemoAllowed, 1);
    EXPECT_EQ(m->isOwnDisplay, 1);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    // "Start game": the manager deletes itself, the flow gets its frequency
    // back and is asked for the game.
    m->eState = MENUMANAGER_STATE_START_GAME;
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    // The manager removes itself from holder_, so holder_ has no children left.
    EXPECT_EQ(QTask_GetFirstChild(holder_), nullptr);
    // 30 is set back after the 60 set while building, so the frequency returns to what it was.
    EXPECT_EQ(gFrequencies, (std::vector<int32_t>{60, 30}));
    EXPECT_EQ(gFlowEvents, std::vector<int32_t>{FLOW_EVENT_GAME});
    FlowClock_InstallTable(nullptr);
}

TEST_F(MenuManagerTest, TheLeavingStatesAskTheFlowAndRestartAndQuitToMainMenuReturnToIdle) {
    FlowClock_InstallTable(&kRecordingFlow);
    // isDeleted tells which leaving states delete the manager and which only return it to idle.
    struct Case {
        int32_t eState;
        int32_t nFlowEvent;
        bool isDeleted;
    };
    const Case cases[] = {
        {MENUMANAGER_STATE_QUIT, FLOW_EVENT_QUIT, true},
        {MENUMANAGER_STATE_JOIN_GAME, FLOW_EVENT_CLIENT_JOIN, true},
        {MENUMANAGER_STATE_RESTART_LEVEL, FLOW_EVENT_RESTART_GAME, false},
        {MENUMANAGER_STATE_ENABLE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eState);
        gFlowEvents.clear();
        MenuManager* m = Build();
        m->eState = c.eState;
        Run(m);
        // Checked through MenuManager_GetQTask because m dangles once the manager deletes itself.
        EXPECT_EQ(MenuManager_GetQTask() == nullptr, c.isDeleted);
        EXPECT_EQ(gFlowEvents, c.nFlowEvent ? std::vector<int32_t>{c.nFlowEvent} : std::vector<int32_t>{});
        // Surviving managers are deleted here, so the next case starts with a single manager.
        if (!c.isDeleted) {
            EXPECT_EQ(m->eState, MENUMANAGER_STATE_IDLE);
            QTask_Delete(&m->tQTask);
        }
    }
    // Disabled, nothing at all happens: no screen runs, no menu key.
    MenuManager* m = Build();
    Run(m);
    m->eState = MENUMANAGER_STATE_DISABLED;
    gLog.clear();
    // The key slot tested in the idle menu test is held, yet a disabled manager neither opens nor
    // logs any window event.
    Keyboard_tKeyboard.abyKey[30] = KEYBOARD_KEY_DOWN;
    Run(m, 3);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_DISABLED);
    EXPECT_TRUE(gLog.empty());
    FlowClock_InstallTable(nullptr);
}

// ---- Script functions ----

TEST_F(MenuManagerTest, RequestScreenWithItsFlagReadsTheOldScreensDataBeforeTheIdChanges) {
    MenuManager* m = BuildInteractive();
    gLog.clear();
    // The flag asks for the old screen's data to be read first. The active id recorded at that
    // change is 901, the id before the switch.
    EXPECT_EQ(Script_ParseLineInt32("MenuManager_RequestScreen(902, 1)"), 1);
    EXPECT_EQ(gIdAtChange, std::vector<int32_t>{901});
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "change:A"), 1);
    EXPECT_EQ(m->nActiveScreenID, 902);
    // The request starts a fade out; ACTIVATE_WITH_DATA is queued for when the fade ends.
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_FADE_OUT);
    EXPECT_EQ(m->eNextState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    // Without the flag nothing is read.
    gIdAtChange.clear();
    Script_ParseLineInt32("MenuManager_RequestScreen(901, 0)");
    EXPECT_TRUE(gIdAtChange.empty());
    // The fade out ends after two draw passes, then B is activated with data.
    Script_ParseLineInt32("MenuManager_RequestScreen(902, 0)");
    Run(m, 8);
    Draw(m);
    Draw(m);
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    Run(m);
    EXPECT_EQ(m->ptActiveScreen, Level_GetQTaskFromLevelQTaskID(902));
    // b1 is B's only selectable window, so it takes the focus.
    EXPECT_STREQ(Focused(m), "b1");
}

TEST_F(MenuManagerTest, TheScriptFunctionsMoveTheStackPopupsAndStates) {
    MenuManager* m = BuildInteractive();
    // Each step's line is run through the script parser, and the state, next state, active screen
    // and stack depth it leaves are compared as raw enum numbers.
    struct Step {
        const char* zLine;
        int32_t eState, eNextState, nActive, nStack;
    };
    // Steps depend on those before them: the push puts 901 on the stack and the pop restores it.
    // The second pop finds the stack empty, which also causes the warning checked at the end.
    const Step steps[] = {
        {"MenuManager_PushScreen(902)", 7, 0, 902, 1},
        {"MenuManager_PopScreen(0)", 7, 1, 901, 0},
        {"MenuManager_PopScreen(0)", 7, 1, 901, 0},  // empty: nothing changes
        {"MenuManager_SetLanguage(2)", 7, 5, 901, 0},
        {"MenuManager_ActivatePopupScreen(902)", 16, 5, 901, 0},
        {"MenuManager_DeactivatePopuScreen()", 9, 17, 901, 0},
        {"MenuManager_SetEnabled(1)", 19, 17, 901, 0},
        {"MenuManager_SetEnabled(0)", 18, 17, 901, 0},
        {"MenuManager_PushScreen(902) + MenuManager_ClearStack(0)", 7, 0, 902, 0},
        {"MenuManager_LeaveMenus(901, MENUMANAGER_STARTGAME, 0)", 7, 14, 901, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.zLine);
        // Each call answers at least 1, which lets the combined push and clear line also pass.
        EXPECT_GE(Script_ParseLineInt32(s.zLine), 1);
        EXPECT_EQ(m->eState, s.eState);
        EXPECT_EQ(m->eNextState, s.eNextState);
        EXPECT_EQ(m->nActiveScreenID, s.nActive);
        EXPECT_EQ(m->nStack, s.nStack);
    }
    EXPECT_EQ(m->eLanguage, 2);
    EXPECT_EQ(m->nPopupScreenID, 902);
    // Checks the values the MENUMANAGER_ constants have in scripts, as summed numbers.
    EXPECT_EQ(Script_ParseLineInt32("MENUMANAGER_IDLE + MENUMANAGER_QUIT + MENUMANAGER_QUITTOMAINMENU + "
                                    "MENUMANAGER_RESTARTLEVEL + MENUMANAGER_JOINGAME"),
              10 + 11 + 12 + 13 + 15);
    // The 17th push is refused.
    for (int32_t i = 0; i < 20; ++i) MenuManager_PushScreen(900 + i, 7, 0);
    EXPECT_EQ(m->nStack, MENUMANAGER_STACK_SIZE);
    EXPECT_TRUE(Warned("screen 916 is not pushed"));
    EXPECT_TRUE(Warned("popped from an empty stack"));
    EXPECT_EQ(m->nActiveScreenID, 915);
    EXPECT_EQ(m->anStack[MENUMANAGER_STACK_SIZE - 1], 914);
}

TEST_F(MenuManagerTest, APopupOpensOverTheScreenWhichDrawsAtFullWhileThePopupFades) {
    // The popup is requested first; the run after clearing the log opens it.
    MenuManager* m = BuildInteractive();
    Script_ParseLineInt32("MenuManager_ActivatePopupScreen(902)");
    gLog.clear();
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_POPUP_FADE_IN);
    EXPECT_EQ(m->ptPopupScreen, Level_GetQTaskFromLevelQTaskID(902));
    // The popup's data is written first, as for a normal screen.
    EXPECT_EQ(gLog.front(), "init:B");
    EXPECT_STREQ(Focused(m), "b1") << "the popup's last selectable window";
    Run(m);
    Draw(m);
    // During the popup fade the screen beneath it draws at full strength.
    EXPECT_EQ(m->nFadeForWidgets, MENUMANAGER_FADE_FULL) << "the screen under the popup";
    // The same tick count as a fade on the shared display, then two draws complete the popup fade
    // in.
    Run(m, 8);
    Draw(m);
    Draw(m);
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_INTERACTIVE);
    // Closing: fade out, then the screen beneath has its focus list again.
    Script_ParseLineInt32("MenuManager_DeactivatePopuScreen()");
    Run(m, 8);
    Draw(m);
    Draw(m);
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_POPUP_CLOSED);
    // Once the fade ends the popup is dropped, and the screen beneath gets its focus list back,
    // starting at a1.
    EXPECT_EQ(m->ptPopupScreen, nullptr);
    EXPECT_STREQ(Focused(m), "a1");
    // POPUP_CLOSED lasts one run, after which the menu is interactive again at full fade.
    Run(m);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_INTERACTIVE);
    EXPECT_EQ(m->nFadeCount, MENUMANAGER_FADE_FULL);
}

TEST_F(MenuManagerTest, ASecondManagerTakesTheFunctionsAndDeletingTheFirstKeepsThem) {
    MenuManager* first = Build();
    // A second root, kept in second_ so TearDown deletes it if the test stops early.
    second_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    MenuManager* second = Build({}, 1, 0, second_);
    ASSERT_NE(second, first);
    // The manager built last becomes the one the script functions act on.
    EXPECT_EQ(MenuManager_GetQTask(), &second->tQTask);
    Script_ParseLineInt32("MenuManager_SetEnabled(0)");
    EXPECT_EQ(second->eState, MENUMANAGER_STATE_DISABLED);
    EXPECT_EQ(first->eState, MENUMANAGER_STATE_ACTIVATE_WITH_DATA);

    // Both hold the same packs: the first one's deletion leaves them loaded.
    QTask_Delete(&first->tQTask);
    EXPECT_TRUE(HasSymbol("MenuManager_SetEnabled"));
    EXPECT_TRUE(HasSymbol("MENUMANAGER_IDLE"));
    EXPECT_EQ(MenuManager_GetQTask(), &second->tQTask);
    EXPECT_EQ(Script_ParseLineInt32("MenuManager_SetEnabled(1)"), 1);
    EXPECT_EQ(second->eState, MENUMANAGER_STATE_ENABLE);
    // The font lookup uses a different case from the sample menu test, so the file name match in
    // that test ignores case.
    EXPECT_NE(MenuManager_GetFont(&second->tQTask, "MENUFONT.FNT"), nullptr);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:menusystem/menusystem.res"));

    // Deleting the last holder removes the manager's own script symbols and unloads the pack.
    QTask_Delete(second_);
    second_ = nullptr;
    EXPECT_FALSE(HasSymbol("MenuManager_SetEnabled"));
    EXPECT_FALSE(HasSymbol("MENUMANAGER_IDLE"));
    // This function stays registered with no manager and then answers -1.
    EXPECT_TRUE(HasSymbol("MenuManager_GetActiveMenuScreen"));
    EXPECT_EQ(Script_ParseLineInt32("MenuManager_GetActiveMenuScreen()"), -1);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:menusystem/menusystem.res"));
}

TEST_F(MenuManagerTest, AMissingScriptOrOneWithoutAManagerIsFatal) {
    // Both failures end the process with code 1, so they run in death-test children where the
    // message can be matched.
    EXPECT_EXIT(MenuManager_New(holder_, "LOCAL:menusystem/nosuchmenu.qsc", 0, 0, 0),
                testing::ExitedWithCode(1), "Failed to load menumanager: 'LOCAL:menusystem/nosuchmenu.qsc'");
    // A script that loads but creates no MenuManager fails the same way as a missing file.
    vaq2test::WriteFile(dir_.file("nomanager.qsc"), std::string(kDeclarations) +
                                                         "Task_New(-1, \"TestWindow\", \"\", \"x\", 0, 0);\n");
    EXPECT_EXIT(MenuManager_New(holder_, "nomanager.qsc", 0, 0, 0), testing::ExitedWithCode(1),
                "Failed to load menumanager: 'nomanager.qsc'");
}

// ---- The link the session calls through ----

TEST_F(MenuManagerTest, TheNetworkModesMoveTheCurrentManagerThroughTheLink) {
    // Between games there is no manager: nothing happens and nothing is shown.
    MenuManager_SetActiveMenuAndState(984, 2);
    MenuManager_Hide(1);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    EXPECT_EQ(MenuManager_GetStatus(), -1);
    EXPECT_EQ(MenuManager_GetActiveMenu(), -1);
    EXPECT_EQ(MenuManager_IsInGameMenuEnabled(), 0);

    // Built idle, as the session would have it between opens.
    MenuManager* m = Build({}, 0);
    // The shop: shown at once.
    MenuManager_SetActiveMenuAndState(901, 2);
    EXPECT_EQ(MenuManager_GetStatus(), 2);
    Run(m);
    EXPECT_EQ(m->nFadeCount, MENUMANAGER_FADE_FULL);
    Draw(m);
    Draw(m);
    // Two draws and two runs move the status to 3.
    Run(m, 2);
    EXPECT_EQ(MenuManager_GetStatus(), 3) << "shown";
    // The shop key: straight back to idle, navigation off.
    MenuManager_DisableFading();
    MenuManager_LeaveMenues(901, 10, 0);
    EXPECT_EQ(MenuManager_GetStatus(), 10);
    EXPECT_EQ(m->nFadeCount, 0);
    EXPECT_EQ(m->isFadingDisabled, 0);
    EXPECT_EQ(MenuManager_IsNavigationEnabled(), 0);
    // Without the fading switch the menus fade out first.
    MenuManager_SetActiveMenu(902);
    EXPECT_EQ(MenuManager_GetStatus(), 0);
    // This time, with fading on, the leave first moves to 7, with 10 queued as the next state.
    MenuManager_LeaveMenues(901, 10, 0);
    EXPECT_EQ(MenuManager_GetStatus(), 7);
    EXPECT_EQ(m->eNextState, 10);
    MenuManager_EnableNavigation(1);
    EXPECT_EQ(MenuManager_IsNavigationEnabled(), 1);
    // The chat hides the menu and shows it again; hidden it does not run.
    MenuManager_Hide(1);
    EXPECT_EQ(MenuManager_GetStatus(), 20);
    MenuManager_Hide(1);
    EXPECT_EQ(m->eSavedState, 7);
    const int32_t fade = m->nFadeCount;
    // While hidden, runs do not advance the fade.
    Run(m, 5);
    EXPECT_EQ(m->nFadeCount, fade);
    MenuManager_Hide(0);
    EXPECT_EQ(MenuManager_GetStatus(), 7);
    // Showing twice also restores 7 only once; the second call changes nothing.
    MenuManager_Hide(0);
    EXPECT_EQ(MenuManager_GetStatus(), 7);
}

// ---- The sample in-game menu and its resources ----

TEST_F(MenuManagerTest, TheSampleInGameMenuOnADedicatedServerLoadsNoSoundsAndStaysIdle) {
    // A sound bank that a client would load.
    std::filesystem::create_directories(dir_.file("menusystem/sound"));
    // A sound pack is placed where the sample menu would look for it, so its absence cannot be why
    // nothing loads.
    vaq2test::WriteSoundPack(dir_.file("menusystem/sound/sounds.res"), "LOCAL:menusystem/sound",
                             {{"LOCAL:menusystem/sound/menu_high.wav", vaq2test::WaveBytes(10)}});
    // The fixture runs as a dedicated server, which is why no sounds are loaded and no music is
    // requested.
    ASSERT_EQ(AppContext_GetServerDedicatedState(), 1);
    QTask* screen = GameScreen_New(holder_);
    ASSERT_NE(screen, nullptr);
    auto* m = reinterpret_cast<MenuManager*>(GameScreen_GetInGameMenu(screen));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MenuManager_GetQTask(), &m->tQTask);
    EXPECT_STREQ(m->zTaskPath, GAMESCREEN_INGAME_MENU_SCRIPT);
    EXPECT_EQ(m->isSoundsLoaded, 0);
    EXPECT_EQ(m->isMusic, 0);
    // Runs go through the game screen, which passes them to its menu; after 300 of them the menu
    // is still idle.
    for (int32_t i = 0; i < 300; ++i) QTask_TriggerQTaskEventNoContext(screen, QTASK_EVENT_RUN);
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_IDLE);
    EXPECT_EQ(m->tMusicRequest.nID, 0);
    // Its pack's pointer and font, the mission sprites, every language's two packs.
    EXPECT_NE(MenuManager_GetSprite(&m->tQTask, "Pointer.SPR"), nullptr);
    EXPECT_NE(MenuManager_GetSprite(&m->tQTask, "mission101.spr"), nullptr);
    EXPECT_NE(MenuManager_GetFont(&m->tQTask, "menufont.fnt"), nullptr);
    EXPECT_EQ(MenuManager_GetSprite(&m->tQTask, "nosuch.spr"), nullptr);
    EXPECT_EQ(MenuManager_GetPicture(&m->tQTask, "pointer.spr"), nullptr);
    // The count of language packs the sample menu loads; the Italian missions pack is one of them.
    EXPECT_EQ(m->nLanguageResources, 12);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:language/ITALIAN/missions.res"));

    // A client loads the bank.
    AppContext_SetServerDedicatedState(0);
    MenuManager_LoadResources(&m->tQTask);
    EXPECT_EQ(m->isSoundsLoaded, 1);
    AppContext_SetServerDedicatedState(1);
    // Freeing empties all four tables and unloads the language packs.
    MenuManager_FreeResources(&m->tQTask);
    EXPECT_EQ(m->isSoundsLoaded, 0);
    EXPECT_EQ(m->nSprites + m->nFonts + m->nPictures + m->nLanguageResources, 0);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:language/ITALIAN/missions.res"));

    // Gone with its game screen; deleted alone, the screen answers none.
    QTask_Delete(&m->tQTask);
    EXPECT_EQ(GameScreen_GetInGameMenu(screen), nullptr);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    QTask_Delete(screen);
}

TEST_F(MenuManagerTest, AFullSpriteTableSkipsTheRestWithAWarning) {
    // 70 sprites listed under the menu's directory.
    std::vector<uint8_t> sprite;
    // One tiny sprite, copied into all 70 pack members.
    ASSERT_EQ(MkSprite_FromText("type 7\nformat 3\nframe 1\nrow 0xFFFFFFFF\n", &sprite), "");
    std::vector<std::pair<std::string, std::string>> members;
    for (int32_t i = 0; i < 70; ++i)
        members.emplace_back("LOCAL:bigmenu/s" + std::to_string(i) + ".spr", std::string(sprite.begin(), sprite.end()));
    std::filesystem::create_directories(dir_.file("bigmenu"));
    // The pack's members are named under LOCAL:bigmenu, the directory of the resource path set
    // below.
    vaq2test::WriteSoundPack(dir_.file("bigmenu/big.res"), "LOCAL:bigmenu", members);
    MenuOptions o;
    o.zResources = "LOCAL:bigmenu/big.res";
    MenuManager* m = Build(o);
    // Only the first 64 fit: s0 to s63 load, and s64 is the first skipped, which the warning
    // names.
    EXPECT_EQ(m->nSprites, MENUMANAGER_MAX_SPRITES);
    EXPECT_NE(MenuManager_GetSprite(&m->tQTask, "s63.spr"), nullptr);
    EXPECT_EQ(MenuManager_GetSprite(&m->tQTask, "s64.spr"), nullptr);
    EXPECT_TRUE(Warned("more than 64 sprites; 'LOCAL:bigmenu/s64.spr' is skipped"));
    // The sample menu's pointer sprite is not in this pack, so it is not found.
    EXPECT_EQ(MenuManager_GetSprite(&m->tQTask, "pointer.spr"), nullptr) << "another menu's";
}

// ---- The game screen and the menu loader ----

TEST_F(MenuManagerTest, TheGameScreenHoldsTheViewportTheHudAndTheIdleMenuInThatOrder) {
    // The screen's children are checked in order: viewport first, then the HUD, then the in-game
    // menu as the last child.
    QTask* screen = GameScreen_New(holder_);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GameScreen_GetLive(), screen);
    QTask* viewport = QTask_GetFirstChild(screen);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->nType, ViewportQTask_GetQTaskType());
    EXPECT_EQ(GameScreen_GetViewportQTask(screen), viewport);
    QTask* hud = QTask_GetNextSibling(viewport);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->nType, StatusScreen_GetQTaskType());
    QTask* menu = QTask_GetNextSibling(hud);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, GameScreen_GetInGameMenu(screen));
    EXPECT_EQ(QTask_GetNextSibling(menu), nullptr);
    EXPECT_EQ(MenuManager_GetQTask(), menu);
    EXPECT_EQ(reinterpret_cast<MenuManager*>(menu)->eState, MENUMANAGER_STATE_IDLE);
    // Deleted under the screen, the menu reads as gone.
    QTask_Delete(menu);
    EXPECT_EQ(GameScreen_GetInGameMenu(screen), nullptr);
    // Deleting the screen also clears the live screen it answered.
    QTask_Delete(screen);
    EXPECT_EQ(GameScreen_GetLive(), nullptr);
}

// Held apart from menus (a headless client makes none), the language texts
// stay while a menu made and deleted meanwhile frees its own packs, and stay
// for a menu outliving the holds; they go with the last holder.
TEST_F(MenuManagerTest, LanguageTextsHeldApartFromMenusGoOnlyWithTheirLastHolder) {
    constexpr char kPack[] = "LOCAL:language/ITALIAN/missions.res";
    // Formats a phrase with one argument. Without the texts loaded the key comes back as-is
    // followed by the argument, so the two outputs show whether they are loaded.
    const auto joined = [] {
        char line[64];
        Config_SetLocalizedPhrase(line, sizeof line, "mp/has_joined_the_game", "Bot4", nullptr, nullptr);
        return std::string(line);
    };
    ASSERT_EQ(joined(), "mp/has_joined_the_game Bot4");
    // Two holds; below, the first release keeps the texts while a menu is built and deleted, and
    // the second leaves them to the menu still alive.
    MenuManager_HoldLanguageTexts();
    MenuManager_HoldLanguageTexts();
    EXPECT_EQ(joined(), "Bot4 has joined the game");
    EXPECT_TRUE(Resource_IsLoaded(kPack));

    // A menu built and deleted meanwhile frees only its own packs and leaves the held texts.
    QTask_Delete(&Build()->tQTask);
    EXPECT_EQ(joined(), "Bot4 has joined the game");
    MenuManager_ReleaseLanguageTexts();
    EXPECT_EQ(joined(), "Bot4 has joined the game");
    MenuManager* menu = Build();
    MenuManager_ReleaseLanguageTexts();
    EXPECT_EQ(joined(), "Bot4 has joined the game");
    // With both holds released, deleting this menu, the last holder, unloads the texts.
    QTask_Delete(&menu->tQTask);
    EXPECT_EQ(joined(), "mp/has_joined_the_game Bot4");
    EXPECT_FALSE(Resource_IsLoaded(kPack));
    // A release too many changes nothing; a new hold loads them again.
    MenuManager_ReleaseLanguageTexts();
    MenuManager_HoldLanguageTexts();
    EXPECT_EQ(joined(), "Bot4 has joined the game");
    MenuManager_ReleaseLanguageTexts();
    EXPECT_EQ(joined(), "mp/has_joined_the_game Bot4");
}

TEST_F(MenuManagerTest, TheCameraCriterionCountsTheGameCameraInsideAnArea) {
    QTask* screen = GameScreen_New(holder_);
    // The camera belongs to the game screen's viewport; the area below counts it.
    QCamera* camera = ViewportQTask_GetQCamera(GameScreen_GetViewportQTask(screen));
    ASSERT_NE(camera, nullptr);
    QTask* area = QTask_NewFn(holder_, AreaActivateQTask_GetQTaskType(), nullptr);
    auto* a = reinterpret_cast<AreaActivate*>(area);
    // An area at the origin with an identity orientation and half extents of 10: x = 5 and x = -9
    // are inside, and x = 50 is outside.
    a->vPosition = Real64x3{0, 0, 0};
    a->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    a->vHalfExtents = Real32x3{10.0f, 10.0f, 10.0f};
    // The criterion's value is read through the script parser; zero would mean the name is
    // unknown.
    a->nCriteria = Script_ParseLineInt32("CRITERIA_CAMERA");
    ASSERT_NE(a->nCriteria, 0);
    const struct {
        double x;
        int32_t nExpected;
    } cases[] = {{5.0, 1}, {50.0, 0}, {-9.0, 1}};
    for (const auto& c : cases) {
        camera->vPosition = Real64x3{c.x, 0.0, 0.0};
        // Each run of the area checks the camera position once and sets nActive.
        QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
        EXPECT_EQ(a->nActive, c.nExpected) << c.x;
    }
    // Without a game screen nothing is counted.
    QTask_Delete(screen);
    camera = nullptr;
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    EXPECT_EQ(a->nActive, 0);
}

TEST_F(MenuManagerTest, TheMenuLoaderSwapsTheInGameMenuOnlyOnAnUpdate) {
    QTask* screen = GameScreen_New(holder_);
    QTask* loader = QTask_NewFn(holder_, MenuLoader_GetQTaskType(), nullptr);
    auto* l = reinterpret_cast<MenuLoader*>(loader);
    // A new loader starts with an empty script path.
    EXPECT_STREQ(l->zMenuTaskPath, "");
    // A run does nothing even with the button set.
    std::snprintf(l->zMenuTaskPath, sizeof l->zMenuTaskPath, "%s", "LOCAL:menusystem/nosuch.qsc");
    l->isLoad = 1;
    // A run does not act on isLoad; only the update event does.
    QTask_TriggerQTaskEventNoContext(loader, QTASK_EVENT_RUN);
    ASSERT_NE(GameScreen_GetInGameMenu(screen), nullptr);
    // "Load" of a missing script deletes the menu and builds none.
    QTask_TriggerQTaskEvent(loader, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(l->isLoad, 0);
    EXPECT_EQ(GameScreen_GetInGameMenu(screen), nullptr);
    EXPECT_EQ(QTask_GetFirstChildOfType(screen, MenuManager_GetQTaskType()), nullptr);
    // "Load" of a menu script builds it open.
    const std::string name = "testmenu" + std::to_string(nScripts_++) + ".qsc";
    vaq2test::WriteFile(dir_.file(name), TwoScreenMenu({}));
    std::snprintf(l->zMenuTaskPath, sizeof l->zMenuTaskPath, "%s", name.c_str());
    l->isLoad = 1;
    // The second load builds the test script under the game screen, not idle, so a loaded menu
    // starts open.
    QTask_TriggerQTaskEvent(loader, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    auto* built = reinterpret_cast<MenuManager*>(QTask_GetFirstChildOfType(screen, MenuManager_GetQTaskType()));
    ASSERT_NE(built, nullptr);
    EXPECT_STREQ(built->zTaskPath, name.c_str());
    EXPECT_NE(built->eState, MENUMANAGER_STATE_IDLE);
    // "Delete" removes it again.
    l->isDelete = 1;
    QTask_TriggerQTaskEvent(loader, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(QTask_GetFirstChildOfType(screen, MenuManager_GetQTaskType()), nullptr);
    QTask_Delete(loader);
    QTask_Delete(screen);
}

TEST_F(MenuManagerTest, AMenuLoaderWithNoGameScreenDoesNothing) {
    QTask* loader = QTask_NewFn(holder_, MenuLoader_GetQTaskType(), nullptr);
    auto* l = reinterpret_cast<MenuLoader*>(loader);
    std::snprintf(l->zMenuTaskPath, sizeof l->zMenuTaskPath, "%s", GAMESCREEN_INGAME_MENU_SCRIPT);
    l->isLoad = 1;
    // With no game screen alive, the update builds no menu anywhere, even with a valid script
    // path.
    QTask_TriggerQTaskEvent(loader, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(QTask_GetFirstChildOfType(holder_, MenuManager_GetQTaskType()), nullptr);
    QTask_Delete(loader);
}

}  // namespace
