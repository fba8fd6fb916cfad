// Menu pages: screens (right justification, pictures, escape, timeout),
// frames (focus hand-over, border pieces), dialogs, texts (clicks, Enter,
// digit keys, collect scripts, glow, missing fonts) and the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "level/inputport.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/picture.h"
#include "presentation/qtilemap.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/cursor.h"
#include "ui/menu/dialogwindow.h"
#include "ui/menu/menubutton.h"
#include "ui/menu/menuframe.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuscreen.h"
#include "ui/menu/menutext.h"

namespace {

// Parameter names and types for each task type, in the order in which a Task_New line of that type
// lists its values after the type name. The helpers below write their values in exactly this
// order, so a change here must be matched there.
constexpr char kDeclarations[] =
    "Task_DeclareParameters(\"MenuManager\", \"Default menuscreen expression\", \"VarString\", \"Current menuscreen\", "
    "\"Int32\", \"Resource path\", \"String256\", \"isOwnDisplay\", \"bool8\", \"Enable demo expression\", "
    "\"VarString\");\n"
    "Task_DeclareParameters(\"MenuScreen\", \"Background\", \"String32\", \"Logo\", \"String32\", \"Center Logo X\", "
    "\"Int32\", \"Center Logo Y\", \"Int32\", \"Use Frame?\", \"bool8\", \"Frame x0\", \"Int32\", \"Frame y0\", "
    "\"Int32\", \"Frame x1\", \"Int32\", \"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\", "
    "\"On Init Data\", \"VarString\", \"On Change Data\", \"VarString\", \"Ticks to Timeout\", \"Int32\", "
    "\"Timeout Screen\", \"Int32\", \"Right Justify?\", \"bool8\");\n"
    "Task_DeclareParameters(\"MenuFrame\", \"Sprite Resource\", \"String32\", \"X-Pos\", \"Int32\", \"Y-Pos\", "
    "\"Int32\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"AlignmentMode\", \"Int32\", "
    "\"X-Spacing\", \"Int16\", \"Y-Spacing\", \"Int16\", \"Is Selectable\", \"bool8\");\n"
    "Task_DeclareParameters(\"MenuText\", \"Text Resource\", \"String32\", \"Font Resource\", \"String32\", "
    "\"ColourIndex\", \"Int32\", \"AlignmentMode\", \"Int32\", \"isEnabled Expression\", \"VarString\", "
    "\"isVisible Expression\", \"VarString\", \"On Click Script\", \"VarString\", \"Click Sound Resource\", "
    "\"String32\", \"Is Item Dimmed When Disabled\", \"bool8\", \"Collect text Expression\", \"VarString\");\n"
    "Task_DeclareParameters(\"DialogWindow\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
    "\"Height\", \"Int32\", \"SwapKeys\", \"bool8\");\n";

// A screen's task line: id, frame, escape script, ticks to timeout, timeout
// screen, right justify, use frame; children follow.
std::string Screen(int32_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::string& escape = "",
                   int32_t ticks = -1, int32_t timeoutScreen = -1, int32_t isRight = 0, int32_t isFrame = 1,
                   const std::string& background = "") {
    // The line is left open, without its closing parenthesis, so that callers can append child
    // tasks before closing it. With the defaults the screen has a frame, no escape script, no
    // timeout (-1), no timeout screen, left justification and no background.
    return "Task_New(" + std::to_string(id) + ", \"MenuScreen\", \"\", \"" + background + "\", \"\", 0, 0, " +
           std::to_string(isFrame) + ", " + std::to_string(x0) + ", " + std::to_string(y0) + ", " +
           std::to_string(x1) + ", " + std::to_string(y1) + ", \"" + escape + "\", \"\", \"\", " +
           std::to_string(ticks) + ", " + std::to_string(timeoutScreen) + ", " + std::to_string(isRight);
}

// Values of one MenuText task line. The defaults give an enabled, visible text of key "12" in the
// menu font with no scripts. The ID stays -1 where a test never looks the text up.
struct TextSetup {
    int32_t nID = -1;
    const char* zKey = "12";
    const char* zFont = "menufont.fnt";
    const char* zEnabled = "1";
    const char* zVisible = "";
    const char* zClick = "";
    const char* zCollect = "";
};
// Unlike Screen, this line is closed here because texts take no children. Colour and alignment are
// fixed, the click sound is empty and dimming when disabled is on.
std::string TextLine(const TextSetup& t) {
    return "Task_New(" + std::to_string(t.nID) + ", \"MenuText\", \"\", \"" + t.zKey + "\", \"" + t.zFont +
           "\", TEXT_WHITE, ALIGNMODE_CENTRE, \"" + t.zEnabled + "\", \"" + t.zVisible + "\", \"" + t.zClick +
           "\", \"\", 1, \"" + t.zCollect + "\")";
}

// What the scripts of the test menus report.
std::vector<int32_t> gClicks;
// Records each click script's argument so that a test can check which texts were clicked and in
// which order. It always returns 1 to the script.
ScriptValue Click(ScriptContext, ScriptArgs* args) {
    gClicks.push_back(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(1);
}
// Read by the TestPages_Flag expression. Tests set it to 0 to turn an enabled expression false
// between runs, and SetUp puts it back to 1.
int32_t gFlag = 1;
ScriptValue Flag(ScriptContext, ScriptArgs*) { return ScriptValue_Int(gFlag); }
std::string gCollectText;
// Collect script: gives the MenuText whose ID is the first argument the text in gCollectText. This
// lets a test control the text that a collect expression produces.
ScriptValue Collect(ScriptContext, ScriptArgs* args) {
    MenuText_SetText(Script_EvalArgInt(args, 0), gCollectText.c_str());
    return ScriptValue_Int(1);
}

// Each test builds its menus under a fresh holder task and removes them along with the holder. The
// global key, axis, full-screen and display state that the tests touch is reset after each test.
class MenuPagesTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        gClicks.clear();
        gCollectText.clear();
        // The test functions are registered before any menu is built, because the scripts inside
        // the built menus call them by name.
        Script_RegisterIntFunction("TestPages_Click", Click, 0, 1);
        Script_RegisterIntFunction("TestPages_Collect", Collect, 0, 1);
        Script_RegisterIntFunction("TestPages_Flag", Flag, 0, 0);
        gFlag = 1;
        // A bare base task that parents every menu manager the test builds. Deleting it, or its
        // children, removes all menu tasks at once.
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder_);
        // Everything a test may have set is undone here: the key table, full screen, the first
        // port's two axes and the display mode. The next test therefore starts with no keys down
        // and no display.
        std::memset(&Keyboard_tKeyboard, 0, sizeof Keyboard_tKeyboard);
        AppContext_SetFullscreen(0);
        InputPort_atInputPort[0].tInput.afAxis[0] = InputPort_atInputPort[0].tInput.afAxis[1] = 0.0f;
        Display_SetActiveModeForTest(nullptr);
        Script_RemoveSymbol("TestPages_Click");
        Script_RemoveSymbol("TestPages_Collect");
        Script_RemoveSymbol("TestPages_Flag");
        ChainFixture::TearDown();
    }

    // Writes the declarations and a MenuManager task to a new script file, then loads that file.
    // Its default screen expression is "901" and its children are given by body. Build adds only
    // the manager's closing parenthesis, so body must close every task it opens.
    MenuManager* Build(const std::string& body) {
        // A counter in the file name gives each build in a test its own file, so a later build
        // never overwrites a file that an earlier manager loaded.
        const std::string name = "pages" + std::to_string(nScripts_++) + ".qsc";
        vaq2test::WriteFile(dir_.file(name),
                            std::string(kDeclarations) +
                                "Task_New(-1, \"MenuManager\", \"\", \"901\", -1, "
                                "\"LOCAL:menusystem/menusystem.res\", 0, \"\",\n" +
                                body + ");\n");
        // The returned task is read as a MenuManager so that tests can inspect and set its fields
        // directly.
        return reinterpret_cast<MenuManager*>(MenuManager_New(holder_, name.c_str(), 0, 0, 0));
    }
    static void SetDisplay(int32_t width, int32_t height) {
        // The mode is static, so the address handed to the display stays valid after this call
        // returns. Each call rewrites the same object.
        static DisplayMode mode{};
        mode.nWidth = width;
        mode.nHeight = height;
        Display_SetActiveModeForTest(&mode);
    }
    static void Run(QTask* task) { QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN); }
    static void Draw(QTask* task) { QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent()); }
    // Sends the update-internal-data event with the loading flag clear, so the task re-derives its
    // layout from its parameters.
    static void Update(QTask* task) {
        int32_t isLoading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);
    }
    // Looks a task up by its level ID. Tests use it to reach the screens, frames and texts they
    // built.
    static QTask* Task(int32_t id) { return Level_GetQTaskFromLevelQTaskID(id); }
    static MenuText* Text(int32_t id) { return reinterpret_cast<MenuText*>(Task(id)); }
    // Sets or clears one byte of the global key table. TearDown zeroes the whole table again.
    static void PressKey(int32_t byte, bool isDown) {
        Keyboard_tKeyboard.abyKey[byte] = isDown ? KEYBOARD_KEY_DOWN : 0;
    }

    QTask* holder_ = nullptr;
    int32_t nScripts_ = 0;
};

// ---- Screens ----

TEST_F(MenuPagesTest, ARightJustifiedScreenKeepsItsFrameWidthAgainstTheRightEdge) {
    struct Case {
        int32_t nDisplayWidth;
        int32_t nX0;
    };
    // x0 = width - 200 - width / 2 + 320 in menu space.
    for (const Case c : {Case{640, 440}, Case{800, 520}, Case{1024, 632}}) {
        SCOPED_TRACE(c.nDisplayWidth);
        SetDisplay(c.nDisplayWidth, 480);
        // The frame runs from 100 to 300 across and 50 to 250 down, so it is 200 by 200. Right
        // justification moves only x, which is why y stays 50.
        Build(Screen(901, 100, 50, 300, 250, "", -1, -1, 1) + ")");
        auto* s = reinterpret_cast<MenuScreen*>(Task(901));
        ASSERT_NE(s, nullptr);
        // With a 640-wide display the rule gives 640 - 200 - 320 + 320 = 440; with 800 it gives
        // 520 and with 1024 it gives 632. x1 keeps the frame's width of 200 from there.
        EXPECT_EQ(s->nFrameX0, c.nX0);
        EXPECT_EQ(s->nFrameX1, c.nX0 + 200);
        EXPECT_EQ(s->tWindow.nXPos, c.nX0);
        EXPECT_EQ(s->tWindow.nWidth, 200);
        EXPECT_EQ(s->tWindow.nYPos, 50);
        EXPECT_EQ(s->tWindow.nHeight, 200);
        // Another update keeps it there.
        Update(Task(901));
        EXPECT_EQ(s->nFrameX0, c.nX0);
        EXPECT_EQ(s->tWindow.nWidth, 200);
        // Deleting the holder's children between cases lets the next case build screen 901 afresh.
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(MenuPagesTest, ABackgroundPicturesSizeReplacesTheScreens) {
    SetDisplay(640, 480);
    // The screen names "bg.pic" as its background. The manager has no picture of that name yet, so
    // the frame still sets the size.
    MenuManager* m = Build(Screen(901, 100, 50, 300, 250, "", -1, -1, 0, 1, "bg.pic") + ")");
    auto* s = reinterpret_cast<MenuScreen*>(Task(901));
    EXPECT_EQ(s->ptBackground, nullptr) << "no such picture yet";
    EXPECT_EQ(s->tWindow.nWidth, 200);
    // A picture of 6 x 3 pointer cells under that name.
    StaticTilemap* map = StaticTilemap_New(MenuManager_GetSprite(&m->tQTask, "pointer.spr"), 6, 3);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 6; ++column) StaticTilemap_SetTile(map, column, row, 1);
        QTilemap_UpdateGraphicWidth(map->ptTilemap, row);
    }
    // This static_cast compiles only because StaticTilemap derives from Picture.
    auto* picture = static_cast<Picture*>(map);
    ASSERT_GT(Picture_GetWidth(picture), 0);
    // The width must differ from the frame's 200, or the checks below could pass with the frame's
    // size.
    ASSERT_NE(Picture_GetWidth(picture), 200);
    // Adds the picture straight into the manager's table under the background's name, where the
    // next update finds it.
    MenuManagerPicture& entry = m->atPicture[m->nPictures++];
    std::strcpy(entry.zName, "bg.pic");
    entry.ptPicture = picture;
    Update(Task(901));
    EXPECT_EQ(s->ptBackground, picture);
    EXPECT_EQ(s->tWindow.nWidth, Picture_GetWidth(picture));
    EXPECT_EQ(s->tWindow.nHeight, Picture_GetHeight(picture));
    EXPECT_EQ(picture->fX, 0.0f);
    EXPECT_EQ(picture->fY, 0.0f);
    // The test's picture is not the manager's to free.
    --m->nPictures;
    StaticTilemap_Delete(map);
}

TEST_F(MenuPagesTest, EscapeRunsTheScreensScriptOrIsClearedWithoutOne) {
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480, "TestPages_Click(9)") + "),\n" + Screen(902, 0, 0, 640, 480) +
                           ")");
    // Navigation is switched off first, so the test can see whether escape handling turns it back
    // on.
    m->isNavigationEnabled = 0;
    m->tInputContext.isEscape = 1;
    // Screen 902 has no escape script: the escape flag is cleared and nothing else changes.
    Run(Task(902));
    EXPECT_EQ(m->tInputContext.isEscape, 0);
    EXPECT_TRUE(gClicks.empty());
    EXPECT_EQ(m->isNavigationEnabled, 0) << "nothing else happens";
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_IDLE);

    m->tInputContext.isEscape = 1;
    // Screen 901's escape script clicks 9, and the run also turns navigation back on.
    Run(Task(901));
    EXPECT_EQ(m->tInputContext.isEscape, 0);
    EXPECT_EQ(gClicks, std::vector<int32_t>{9});
    EXPECT_EQ(m->isNavigationEnabled, 1);
}

TEST_F(MenuPagesTest, ATimeoutOfOneSwitchesOnTheFirstRunAndZeroNever) {
    // Screen 901 times out after 1 tick into 903. Screen 902 has 0 ticks and the same target, and
    // 903 has no timeout at all.
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480, "", 1, 903) + "),\n" + Screen(902, 0, 0, 640, 480, "", 0, 903) +
                           "),\n" + Screen(903, 0, 0, 640, 480) + ")");
    auto* one = reinterpret_cast<MenuScreen*>(Task(901));
    auto* zero = reinterpret_cast<MenuScreen*>(Task(902));
    MenuManager_ActivateScreen(&m->tQTask, 902, 0);  // the activation run is its first
    for (int32_t i = 0; i < 5; ++i) Run(Task(902));
    EXPECT_EQ(m->nActiveScreenID, 902) << "0 never switches";
    EXPECT_EQ(zero->nTimeoutTicks, -1);

    // Screen 901 is made active by hand, without an activation run, so the run below is its first.
    m->nActiveScreenID = 901;
    m->ptActiveScreen = Task(901);
    Run(Task(901));
    EXPECT_EQ(m->nActiveScreenID, 903);
    EXPECT_EQ(m->ptActiveScreen, Task(903));
    // After the switch the count rests at -1, and a further run leaves it there.
    EXPECT_EQ(one->nTimeoutTicks, -1);
    Run(Task(901));
    EXPECT_EQ(one->nTimeoutTicks, -1) << "it stays at -1";
}

TEST_F(MenuPagesTest, ATimeoutNamingNoTaskDoesNothing) {
    // ID 950 names no task in this menu. After two ticks the screen is still the active one.
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480, "", 2, 950) + ")");
    m->nActiveScreenID = 901;
    m->ptActiveScreen = Task(901);
    Run(Task(901));
    Run(Task(901));
    EXPECT_EQ(m->nActiveScreenID, 901);
    EXPECT_EQ(m->ptActiveScreen, Task(901));
}

TEST_F(MenuPagesTest, AScreensUserDataIsAScriptVariableWhileItExists) {
    Build(Screen(901, 0, 0, 640, 480) + ")");
    char name[LEVEL_UNIQUE_NAME_SIZE];
    // The variable's name is the task's unique level name with ".nUserData" appended. It is looked
    // up while the task exists and again after the task is deleted.
    const std::string variable = std::string(Level_GetUniqueQTaskNameFromTask(name, Task(901))) + ".nUserData";
    Symbol* symbol = nullptr;
    EXPECT_NE(Symbol_Find(variable.c_str(), &symbol), nullptr);
    QTask_DeleteChildren(holder_);
    EXPECT_EQ(Symbol_Find(variable.c_str(), &symbol), nullptr);
}

// A screen whose init script pushes it and pops it again with its data
// read, and whose change script pops the stack itself on the way: the outer
// pop finds the stack empty and leaves the inner pop's result.
TEST_F(MenuPagesTest, APopWhoseDataReadPopsTheStackItselfNeverTakesTheStackBelowEmpty) {
    MenuManager* m = Build(
        "Task_New(901, \"MenuScreen\", \"\", \"\", \"\", 0, 0, 1, 0, 0, 640, 480, \"\", "
        "\"MenuManager_PushScreen(901), MenuManager_PopScreen(1)\", \"MenuManager_PopScreen(0)\", -1, -1, 0),\n" +
        Screen(902, 0, 0, 640, 480) + ")");
    m->nActiveScreenID = 901;
    // Setting this state and running the manager activates 901 with data, which runs its init
    // script. Afterwards the stack is empty, 901 is still active and the manager has moved on to
    // fading in.
    m->eState = MENUMANAGER_STATE_ACTIVATE_WITH_DATA;
    Run(&m->tQTask);
    EXPECT_EQ(m->nStack, 0);
    EXPECT_EQ(m->nActiveScreenID, 901);
    EXPECT_EQ(m->ptActiveScreen, Task(901));
    EXPECT_EQ(m->eState, MENUMANAGER_STATE_FADE_IN);
    // Still usable: a push and a pop go where they should.
    MenuManager_PushScreen(902, MENUMANAGER_STATE_ACTIVATE, MENUMANAGER_STATE_ACTIVATE);
    EXPECT_EQ(m->nStack, 1);
    EXPECT_EQ(m->anStack[0], 901);
    Run(&m->tQTask);
    EXPECT_EQ(m->ptActiveScreen, Task(902));
    EXPECT_EQ(Script_ParseLineInt32("MenuManager_PopScreen(0)"), 1);
    EXPECT_EQ(m->nStack, 0);
    EXPECT_EQ(m->nActiveScreenID, 901);
    // A pop of the empty stack changes nothing.
    EXPECT_EQ(Script_ParseLineInt32("MenuManager_PopScreen(1)"), 1);
    EXPECT_EQ(m->nStack, 0);
    EXPECT_EQ(m->nActiveScreenID, 901);
}

TEST_F(MenuPagesTest, AFocusedTextDisabledByItsExpressionLosesItsFocusFlagToTheFirst) {
    TextSetup first;
    first.nID = 910;
    first.zClick = "TestPages_Click(0)";
    TextSetup second;
    second.nID = 911;
    second.zEnabled = "TestPages_Flag()";
    second.zClick = "TestPages_Click(1)";
    // Two texts sit under one screen, and 911 is enabled only while gFlag is nonzero.
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480) + ",\n" + TextLine(first) + ",\n" + TextLine(second) + ")");
    MenuManager_ActivateScreen(&m->tQTask, 901, 0);
    m->eState = MENUMANAGER_STATE_INTERACTIVE;
    // Focus is put on 911 by hand while the manager is interactive.
    MenuManager_SetSelectedWindow(&m->tQTask, Task(911));
    ASSERT_EQ(MenuManager_GetSelectedWindow(&m->tQTask), &Text(911)->tWindow);
    ASSERT_EQ(Text(910)->tWindow.isSelected, 0);
    gFlag = 0;
    Run(Task(911));  // the text takes its expression's value
    ASSERT_EQ(Text(911)->tWindow.isSelectable, 0);
    // This manager run finds the focused window no longer selectable. It moves focus to the first
    // text and clears 911's selected flag.
    Run(&m->tQTask);
    EXPECT_EQ(MenuManager_GetSelectedWindow(&m->tQTask), &Text(910)->tWindow);
    EXPECT_EQ(Text(910)->tWindow.isSelected, 1);
    EXPECT_EQ(Text(911)->tWindow.isSelected, 0) << "one window drawn focused, not two";
    // A focused window deleted outright leaves nothing to clear.
    QTask_Delete(Task(910));
    Run(&m->tQTask);
    EXPECT_EQ(MenuManager_GetSelectedWindow(&m->tQTask), nullptr);
}

// The game's own in-game menu, as the sample data builds it: the texts of
// its digit-key group stack inside their frame.
TEST_F(MenuPagesTest, TheSampleInGameMenusTextsSitInsideTheirFrame) {
    // Loads the bundled in-game menu script rather than one written by Build. Activating its
    // screen 901 creates the texts 903 and 904.
    auto* m = reinterpret_cast<MenuManager*>(MenuManager_New(holder_, "LOCAL:menusystem/ingamemenu.qsc", 0, 0, 0));
    ASSERT_NE(m, nullptr);
    MenuManager_ActivateScreen(&m->tQTask, 901, 0);
    ASSERT_NE(Task(903), nullptr);
    // The frame is the text's grandparent; its type is asserted before its rectangle is used.
    const auto* frame = reinterpret_cast<const MenuWindow*>(Task(903)->ptParent->ptParent);
    ASSERT_EQ(frame->tQTask.nType, MenuFrame_GetQTaskType());
    // Each text must lie inside the frame horizontally and begin below the bottom of the text
    // before it. The first text only has to begin below the frame's top.
    int32_t above = frame->nYPos;
    for (const int32_t id : {903, 904}) {
        SCOPED_TRACE(id);
        const MenuWindow& t = Text(id)->tWindow;
        ASSERT_GT(t.nHeight, 0) << "the text has its font";
        EXPECT_GE(t.nXPos, frame->nXPos);
        EXPECT_LE(t.nXPos + t.nWidth, frame->nXPos + frame->nWidth);
        EXPECT_GT(t.nYPos, above);
        EXPECT_LE(t.nYPos + t.nHeight, frame->nYPos + frame->nHeight);
        above = t.nYPos + t.nHeight;
    }
}

// ---- Frames and dialogs ----

TEST_F(MenuPagesTest, ASelectableFrameHandsEnterAndFocusToAChildTextWhoseClickScriptRuns) {
    TextSetup t;
    t.nID = 910;
    t.zClick = "TestPages_Click(1)";
    // Frame 905 uses the "frame" sprite, sits at 100,100, is 200 by 100, has line-up and alignment
    // 0, spacing 4 and is selectable. Text 910 is its child.
    MenuManager* m =
        Build(Screen(901, 0, 0, 640, 480) +
              ",\n Task_New(905, \"MenuFrame\", \"\", \"frame\", 100, 100, 200, 100, 0, 0, 4, 4, 1,\n" + TextLine(t) +
              "))");
    (void)m;
    auto* frame = reinterpret_cast<MenuFrame*>(Task(905));
    // Selection and the Enter key are set on the frame by hand, as navigation would set them.
    frame->tWindow.isSelected = 1;
    frame->tWindow.nKey = KEYINTERFACE_ENTER;
    // The run hands focus and Enter to the child text, whose click script records 1. Both windows'
    // keys end at 0.
    Run(Task(905));
    EXPECT_EQ(gClicks, std::vector<int32_t>{1});
    EXPECT_EQ(Text(910)->tWindow.isSelected, 1);
    EXPECT_EQ(Text(910)->tWindow.nKey, 0);
    EXPECT_EQ(frame->tWindow.nKey, 0);
    // Not selectable: its key is cleared and not handed on.
    frame->tWindow.isSelectable = 0;
    frame->tWindow.nKey = KEYINTERFACE_ENTER;
    Run(Task(905));
    EXPECT_EQ(gClicks.size(), 1u);
    EXPECT_EQ(frame->tWindow.nKey, 0);
}

TEST_F(MenuPagesTest, AFrameTakesItsBorderPiecesFromTheManager) {
    // Frame 905 names the "frame" sprite resource, and frame 906 names one the manager does not
    // have.
    Build(Screen(901, 0, 0, 640, 480) +
          ",\n Task_New(905, \"MenuFrame\", \"\", \"frame\", 100, 100, 200, 100, 0, 0, 4, 4, 0),"
          "\n Task_New(906, \"MenuFrame\", \"\", \"nosuch\", 100, 100, 200, 100, 0, 0, 4, 4, 0))");
    auto* frame = reinterpret_cast<MenuFrame*>(Task(905));
    for (int32_t i = 0; i < MENUFRAME_PIECES; ++i) EXPECT_NE(frame->aptPiece[i], nullptr) << i;
    for (QSprite* p : reinterpret_cast<MenuFrame*>(Task(906))->aptPiece) EXPECT_EQ(p, nullptr);
    SetDisplay(640, 480);
    // While the recorder lives, every drawn strip is collected in striptest::gStrips.
    striptest::StripRecorder recorder;
    // Along the top and bottom, 200 / 4 = 50 pieces less 2 corners leaves 48. Down the sides, 100
    // / 4 = 25 less 2 leaves 23. That makes 4 + 2 * 48 + 2 * 23 = 146 strips.
    Draw(Task(905));
    // 200 x 100 of 4-pixel pieces: 4 corners, 2 x 48 along, 2 x 23 down.
    EXPECT_EQ(striptest::gStrips.size(), 4u + 96u + 46u);
    striptest::gStrips.clear();
    Draw(Task(906));
    EXPECT_TRUE(striptest::gStrips.empty());
}

TEST_F(MenuPagesTest, AFrameWithAZeroWidthEdgePieceDrawsAndReturns) {
    Build(Screen(901, 0, 0, 640, 480) +
          ",\n Task_New(905, \"MenuFrame\", \"\", \"frame\", 100, 100, 200, 100, 0, 0, 4, 4, 0))");
    auto* frame = reinterpret_cast<MenuFrame*>(Task(905));
    // A sprite allocated with zero size. It lives on the stack and is freed at the end of the
    // test.
    QSprite empty{};
    QSprite_Alloc(&empty, 1, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(QSprite_GetWidth(&empty), 0);
    frame->aptPiece[1] = &empty;  // the top edge
    frame->aptPiece[3] = &empty;  // the right edge
    SetDisplay(640, 480);
    striptest::StripRecorder recorder;
    // With the top and right edges empty, only the corners, the 48 bottom pieces and the 23 left
    // pieces draw: 4 + 48 + 23 = 75 strips.
    Draw(Task(905));
    // The spans of the empty pieces stay empty; the rest is drawn.
    EXPECT_EQ(striptest::gStrips.size(), 4u + 48u + 23u);
    QSprite_DeAlloc(&empty);
}

TEST_F(MenuPagesTest, ADialogAsksForLeftRightNavigationAndAScreenNever) {
    // Dialog 902 swaps keys and dialog 903 does not. Both are 300 by 100 at 170,190 and are
    // children of the manager after screen 901.
    Build(Screen(901, 0, 0, 640, 480) + "),\n Task_New(902, \"DialogWindow\", \"\", 170, 190, 300, 100, 1),\n" +
          " Task_New(903, \"DialogWindow\", \"\", 170, 190, 300, 100, 0)");
    EXPECT_EQ(DialogWindow_UseLeftRight(Task(902)), 1);
    EXPECT_EQ(DialogWindow_UseLeftRight(Task(903)), 0);
    EXPECT_EQ(DialogWindow_UseLeftRight(Task(901)), 0);
    // A screen and a null task both answer 0, just like a dialog without swapped keys.
    EXPECT_EQ(DialogWindow_UseLeftRight(nullptr), 0);
    auto* d = reinterpret_cast<DialogWindow*>(Task(902));
    EXPECT_EQ(d->tWindow.isSelectable, 0);
    EXPECT_EQ(d->tWindow.eAlignmentMode, MENUWINDOW_ALIGN_CENTRE);
    EXPECT_EQ(d->tWindow.nWidth, 300);
}

// ---- Texts ----

TEST_F(MenuPagesTest, TextClicksFollowTheirScriptsAndExpressions) {
    TextSetup hidden;  // not drawn, still clicked through Enter
    hidden.nID = 910;
    hidden.zVisible = "0";
    hidden.zClick = "TestPages_Click(10)";
    TextSetup noEnabled;  // takes focus, never clicks
    noEnabled.nID = 911;
    noEnabled.zEnabled = "";
    noEnabled.zClick = "TestPages_Click(11)";
    TextSetup noFont;  // size 0, still clicks
    noFont.nID = 912;
    noFont.zFont = "nosuch.fnt";
    noFont.zClick = "TestPages_Click(12)";
    TextSetup disabled;
    disabled.nID = 913;
    disabled.zEnabled = "0";
    disabled.zClick = "TestPages_Click(13)";
    Build(Screen(901, 0, 0, 640, 480) + ",\n" + TextLine(hidden) + ",\n" + TextLine(noEnabled) + ",\n" +
          TextLine(noFont) + ",\n" + TextLine(disabled) + ")");

    // After the build, the hidden text is sized but invisible. The text with an empty enabled
    // expression is selectable yet disabled. The text whose font is missing has no text and a size
    // of 0, and the disabled text is not selectable.
    EXPECT_EQ(Text(910)->isVisible, 0);
    EXPECT_EQ(Text(911)->tWindow.isSelectable, 1);
    EXPECT_EQ(Text(911)->isEnabled, 0);
    EXPECT_EQ(Text(912)->ptText, nullptr);
    EXPECT_EQ(Text(912)->tWindow.nWidth, 0);
    EXPECT_EQ(Text(912)->tWindow.nHeight, 0);
    EXPECT_EQ(Text(913)->tWindow.isSelectable, 0);
    EXPECT_GT(Text(910)->tWindow.nWidth, 0);

    // Enter is consumed by each text whatever its state, but only 910 and 912 run their click
    // scripts, in that order.
    for (const int32_t id : {910, 911, 912, 913}) {
        Text(id)->tWindow.nKey = KEYINTERFACE_ENTER;
        Run(Task(id));
        EXPECT_EQ(Text(id)->tWindow.nKey, 0) << id;
    }
    EXPECT_EQ(gClicks, (std::vector<int32_t>{10, 12}));

    SetDisplay(640, 480);
    striptest::StripRecorder recorder;
    // Neither the hidden text nor the text without a font draws any strip.
    Draw(Task(910));
    Draw(Task(912));
    EXPECT_TRUE(striptest::gStrips.empty()) << "hidden, and without a text";
}

TEST_F(MenuPagesTest, DigitKeysChooseTheLaterKeyAndZeroTheTenthText) {
    // Two selection groups are built: ten texts clicking 1 to 10, and nine texts clicking 101 to
    // 109.
    std::string group10 = "Task_New(-1, \"MenuTextSelection\", \"\"";
    std::string group9 = group10;
    // t.zClick points into loop-local strings. That is enough here, because TextLine copies the
    // text into the group line before those strings go out of scope.
    for (int32_t i = 1; i <= 10; ++i) {
        const std::string click = "TestPages_Click(" + std::to_string(i) + ")";
        TextSetup t;
        t.zClick = click.c_str();
        group10 += ",\n" + TextLine(t);
        const std::string click9 = "TestPages_Click(" + std::to_string(100 + i) + ")";
        t.zClick = click9.c_str();
        if (i <= 9) group9 += ",\n" + TextLine(t);
    }
    // Frames 905 and 906 cover the whole screen and name no sprite. Each holds one group and is
    // closed with it.
    Build(Screen(901, 0, 0, 640, 480) + ",\n Task_New(905, \"MenuFrame\", \"\", \"\", 0, 0, 640, 480, 0, 0, 4, 4, 0,\n" +
          group10 + ")),\n Task_New(906, \"MenuFrame\", \"\", \"\", 0, 0, 640, 480, 0, 0, 4, 4, 0,\n" + group9 + ")))");
    QTask* ten = QTask_GetFirstChild(Task(905));
    QTask* nine = QTask_GetFirstChild(Task(906));
    ASSERT_EQ(ten->nType, MenuTextSelection_GetQTaskType());

    // Keys 3 and 1 together (bytes 2 + code): 3 is later in 1..9, 0.
    PressKey(51, true);
    PressKey(49, true);
    Run(ten);
    EXPECT_EQ(gClicks, std::vector<int32_t>{3});
    // A second run with the same keys still held adds no click.
    Run(ten);
    EXPECT_EQ(gClicks.size(), 1u) << "held keys are no new presses";

    // 0 with 9: 0 is last in the order and chooses the tenth text.
    gClicks.clear();
    PressKey(51, false);
    PressKey(49, false);
    // A run with both keys up lets the group see the next keys as fresh presses.
    Run(ten);
    PressKey(57, true);
    PressKey(48, true);
    Run(ten);
    EXPECT_EQ(gClicks, std::vector<int32_t>{10});

    // A group of nine ignores key 0.
    gClicks.clear();
    // Key 0 is still down from before. With 9 released, the nine-text group gets no click.
    PressKey(57, false);
    Run(nine);
    EXPECT_TRUE(gClicks.empty());
}

TEST_F(MenuPagesTest, CollectScriptsFillTheTextAndSetTextOutsideOneChangesNothing) {
    gCollectText = "1212";
    TextSetup t;
    t.nID = 910;
    t.zCollect = "TestPages_Collect(7)";
    // The text's level ID is 910, but it answers to ID 7, the argument of its collect script. The
    // build fills it with the four characters of gCollectText.
    Build(Screen(901, 0, 0, 640, 480) + ",\n" + TextLine(t) + ")");
    MenuText* text = Text(910);
    EXPECT_EQ(text->nID, 7);
    const int32_t four = text->tWindow.nWidth;
    EXPECT_GT(four, 0);
    // Once the build's collect script has run, no text is left active.
    EXPECT_EQ(MenuText_GetActiveMenuText(), nullptr);

    // No text has ID 3, so this longer text changes neither the ID nor the width.
    MenuText_SetText(3, "121212121212");
    EXPECT_EQ(text->nID, 7);
    EXPECT_EQ(text->tWindow.nWidth, four);

    // A text holds 256 characters: a longer one is cut there.
    gCollectText.assign(300, '1');
    Run(Task(910));
    const int32_t longest = text->tWindow.nWidth;
    gCollectText.assign(256, '1');
    // The 300-character and 256-character texts give the same width, because both end up 256 long;
    // 255 characters give a smaller width.
    Run(Task(910));
    EXPECT_EQ(text->tWindow.nWidth, longest);
    gCollectText.assign(255, '1');
    Run(Task(910));
    EXPECT_LT(text->tWindow.nWidth, longest);
}

TEST_F(MenuPagesTest, TheGlowIsRegisteredOnlyAtTheEndOfTheFadeIn) {
    SetDisplay(640, 480);
    TextSetup t;
    t.nID = 910;
    t.zClick = "TestPages_Click(1)";
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480) + ",\n" + TextLine(t) + ")");
    MenuText* text = Text(910);
    ASSERT_NE(text->ptGlow, nullptr);
    text->tWindow.isSelected = 1;
    striptest::StripRecorder recorder;
    // Counts the strips drawn with flag 8, which this test takes to be the glow.
    auto glows = [] {
        int32_t n = 0;
        for (const striptest::Strip& s : striptest::gStrips) n += s.nFlags == 8 ? 1 : 0;
        return n;
    };
    // Fade values below full produce no glow, even on a focused text.
    for (const int32_t fade : {0, 8, 15}) {
        m->nFadeForWidgets = fade;
        striptest::gStrips.clear();
        Draw(Task(910));
        EXPECT_EQ(glows(), 0) << fade;
    }
    m->nFadeForWidgets = MENUMANAGER_FADE_FULL;
    striptest::gStrips.clear();
    Draw(Task(910));
    ASSERT_EQ(glows(), 1);
    for (const striptest::Strip& s : striptest::gStrips) {
        if (s.nFlags != 8) continue;
        // The glow's first vertex sits left of and above the text by 0.4 of its width and 0.2 of
        // its height. For example, a text at x 300 that is 100 wide starts its glow at 260.
        const float sx = static_cast<float>(text->tWindow.nXPos), sy = static_cast<float>(text->tWindow.nYPos);
        ASSERT_EQ(s.atVertex.size(), 4u);
        EXPECT_FLOAT_EQ(s.atVertex[0].fX, sx - 0.4f * static_cast<float>(text->tWindow.nWidth));
        EXPECT_FLOAT_EQ(s.atVertex[0].fY, sy - 0.2f * static_cast<float>(text->tWindow.nHeight));
    }
    // An unfocused text draws no glow even at full fade.
    text->tWindow.isSelected = 0;
    striptest::gStrips.clear();
    Draw(Task(910));
    EXPECT_EQ(glows(), 0) << "not focused";
}

TEST_F(MenuPagesTest, AFramelessScreenOfTextsDrawsOnlyInsideItsTextsRectangles) {
    // The software back end attached before the menu loads its font.
    OffscreenBuffer buffer{};
    OffscreenBuffer_Alloc(&buffer, 640, 480);
    OffscreenBuffer_SetActiveOffscreenBuffer(&buffer);
    // The counter is static, so the lambda can reach it without a capture.
    static int32_t warnings = 0;
    warnings = 0;
    LDebug_SetWarning([](const char*) { ++warnings; });
    SetDisplay(640, 480);
    TextSetup a;
    a.nID = 910;
    TextSetup b;
    b.nID = 911;
    b.zKey = "2021";
    // Screen 901 is built without a frame (last argument 0). Frame 905 is 240 by 200 at 200,100
    // and centres its two texts vertically, and text 911 shows "2021".
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480, "", -1, -1, 0, 0) +
                           ",\n Task_New(905, \"MenuFrame\", \"\", \"\", 200, 100, 240, 200, LINEUPMODE_VERT_CENTRE, "
                           "ALIGNMODE_CENTRE, 4, 4, 0,\n" +
                           TextLine(a) + ",\n" + TextLine(b) + "))");
    // Shown and faded in, as a client's menu after its fade; no cursor then.
    m->ptActiveScreen = Task(901);
    m->nActiveScreenID = 901;
    m->eState = MENUMANAGER_STATE_FADE_IN;
    m->nFadeCount = MENUMANAGER_FADE_FULL;
    // The format event lays out the screen's windows, giving the texts the positions and sizes the
    // pixel check compares against.
    QTask_TriggerQTaskEventNoContext(Task(901), MenuWindow_GetFormatEvent());
    for (const int32_t id : {910, 911}) {
        EXPECT_GT(Text(id)->tWindow.nWidth, 0) << id;
        // Both texts are drawn unfocused, since a glow reaches beyond a text's rectangle.
        Text(id)->tWindow.isSelected = 0;
    }

    // The buffer is zeroed by hand, and the snapshot is taken after the frame starts, so only the
    // menu's drawing differs from it.
    std::fill(buffer.pnPixels, buffer.pnPixels + 640 * 480, 0u);
    Display_StartFrame();
    // The frame's start cleared the buffer; the menu draws at its end.
    const std::vector<uint32_t> cleared(buffer.pnPixels, buffer.pnPixels + 640 * 480);
    Draw(&m->tQTask);
    Display_EndFrame();

    // Counts the pixels that differ from the snapshot and, of those, how many lie outside both
    // texts' rectangles.
    int32_t changed = 0, outside = 0;
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            if (buffer.pnPixels[y * 640 + x] == cleared[static_cast<size_t>(y * 640 + x)]) continue;
            ++changed;
            bool inside = false;
            for (const int32_t id : {910, 911}) {
                const MenuWindow& w = Text(id)->tWindow;
                inside = inside || (x >= w.nXPos && x < w.nXPos + w.nWidth && y >= w.nYPos && y < w.nYPos + w.nHeight);
            }
            outside += inside ? 0 : 1;
        }
    }
    // The buffer is detached before it is freed, and the warning hook is removed before the
    // results are checked.
    OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
    OffscreenBuffer_DeAlloc(&buffer);
    LDebug_SetWarning(nullptr);
    EXPECT_EQ(warnings, 0) << "every strip and texture drawn";
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
}

// ---- Buttons and the cursor ----

TEST_F(MenuPagesTest, AButtonTakesItsParentsManagerAndItsSpritesSize) {
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480) + ")");
    // A button made under screen 901 takes that screen's manager.
    QTask* button = MenuButton_New(Task(901));
    auto* b = reinterpret_cast<MenuButton*>(button);
    EXPECT_EQ(b->tWindow.ptMenuManager, &m->tQTask);
    std::strcpy(b->zSprite, "pointer.spr");
    // After the pointer sprite is named, an update sizes the button to it: 5 by 5.
    Update(button);
    EXPECT_EQ(b->tWindow.nWidth, 5);
    EXPECT_EQ(b->tWindow.nHeight, 5);
    MenuButton_Delete(button);
    // A button made without a parent has no manager.
    QTask* loose = MenuButton_New(nullptr);
    EXPECT_EQ(reinterpret_cast<MenuButton*>(loose)->tWindow.ptMenuManager, nullptr);
    MenuButton_Delete(loose);
}

TEST_F(MenuPagesTest, AFullScreenCursorStopsOnTheEdgePixelAndRestsAtZeroWithoutADisplay) {
    MenuManager* m = Build(Screen(901, 0, 0, 640, 480) + ")");
    // The manager creates its cursor when it is built.
    QTask* cursor = m->ptCursor;
    ASSERT_NE(cursor, nullptr);
    int32_t x = -1, y = -1;
    // The server: no full screen, no display.
    Run(cursor);
    Cursor_GetPos(cursor, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    SetDisplay(640, 480);
    AppContext_SetFullscreen(1);
    // The moved flag is cleared before the axes push the cursor.
    Cursor_ResetMoved(cursor);
    float* axis = InputPort_atInputPort[0].tInput.afAxis;
    axis[0] = 1.0f;
    axis[1] = 1.0f;
    // Four runs at full positive axes carry the cursor to the last pixel, 639 by 479, and it stops
    // there.
    for (int32_t i = 0; i < 4; ++i) Run(cursor);
    Cursor_GetPos(cursor, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    EXPECT_EQ(Cursor_IsMoved(cursor), 1);
    axis[0] = -1.0f;
    axis[1] = -0.25f;  // 60 pixels a run
    Run(cursor);
    Cursor_GetPos(cursor, &x, &y, nullptr, nullptr);
    // From 639,479 this run gives 639 - 320 = 319 across and 479 - 60 = 419 down.
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 419);
    // Another run at -1 would reach 319 - 320 = -1, but the cursor stops at 0.
    Run(cursor);
    Cursor_GetPos(cursor, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 0);
    axis[0] = axis[1] = 0.0f;
    Cursor_ResetMoved(cursor);
    // With the axes at rest after a reset, a run leaves the moved flag clear.
    Run(cursor);
    EXPECT_EQ(Cursor_IsMoved(cursor), 0);

    // The button: now and at the run before.
    int32_t button = -1, previous = -1;
    // Cursor_GetPos reports the button state of this run and of the run before. Pressing gives 1
    // after 0, and releasing gives 0 after 1.
    Mouse_tMouse.uiButtons = 1;
    Run(cursor);
    Cursor_GetPos(cursor, nullptr, nullptr, &button, &previous);
    EXPECT_EQ(button, 1);
    EXPECT_EQ(previous, 0);
    Mouse_tMouse.uiButtons = 0;
    Run(cursor);
    Cursor_GetPos(cursor, nullptr, nullptr, &button, &previous);
    EXPECT_EQ(button, 0);
    EXPECT_EQ(previous, 1);
}

}  // namespace
