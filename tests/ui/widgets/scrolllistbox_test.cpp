// Scroll list box: double clicks within half a second, a first click on
// another line, clicks below the last line, keys scrolling the slide bar, the
// get script's key, the update request, and a full list, duplicate keys and
// long texts.
#include "ui/widgets/scrolllistbox.h"

#include "level/configtext.h"
#include "level/flowclock.h"
#include "ui/menu/keyinterface.h"
#include "ui/widgets/slidebar.h"
#include "common/test_clock.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

// These match the "TestWidgets_Note(1)" and "TestWidgets_Note(2)" scripts that Make passes as the
// select and focus scripts. gNotes therefore records which of the two ran, and in what order.
constexpr int32_t kSelectNote = 1;
constexpr int32_t kFocusNote = 2;

using vaq2test::gTicks;

// TestScroll_Fill(n): keys 10, 20, ... with plain texts "Item 1", ...
ScriptValue Fill(ScriptContext, ScriptArgs* args) {
    const int32_t n = Script_EvalArgInt(args, 0);
    // Line i gets key i * 10, so line index 0 holds key 10 and index 2 holds key 30.
    for (int32_t i = 1; i <= n; ++i) ScrollListBox_AddItemEx(("Item " + std::to_string(i)).c_str(), i * 10, 0);
    return ScriptValue_Int(1);
}
// TestScroll_Add(key): a line of that key, its text the given text.
std::string gText;
ScriptValue Add(ScriptContext, ScriptArgs* args) {
    // The text is read from gText, so a test can set a long text before collecting.
    ScrollListBox_AddItemEx(gText.c_str(), Script_EvalArgInt(args, 0), 0);
    return ScriptValue_Int(1);
}
// TestScroll_AddKey(key): the same with the text a localisation key.
ScriptValue AddKey(ScriptContext, ScriptArgs* args) {
    // ScrollListBox_AddItem, unlike the Ex form, is expected to mark the line isLocalise and to
    // display Config_GetLocalizedString of its text.
    ScrollListBox_AddItem(gText.c_str(), Script_EvalArgInt(args, 0));
    return ScriptValue_Int(1);
}

// TestScroll_SetEntry(n): what a script's write of "<list>.nActiveEntry" does.
ScrollListBox* gScriptedBox = nullptr;
ScriptValue SetEntry(ScriptContext, ScriptArgs* args) {
    // The write skips every check the list makes on its own moves. It writes only when a test has
    // set gScriptedBox.
    if (gScriptedBox) gScriptedBox->nActiveEntry = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(1);
}

class ScrollListBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        gTicks = 100;
        gText = "text";
        // The flow clock is pointed at gTicks, so ClickLine can choose the tick of each click.
        FlowClock_InstallTable(&vaq2test::kTickClock);
        Script_RegisterIntFunction("TestScroll_Fill", Fill, 0, 1);
        Script_RegisterIntFunction("TestScroll_Add", Add, 0, 1);
        Script_RegisterIntFunction("TestScroll_AddKey", AddKey, 0, 1);
        Script_RegisterIntFunction("TestScroll_SetEntry", SetEntry, 0, 1);
    }
    void TearDown() override {
        Script_RemoveSymbol("TestScroll_Fill");
        Script_RemoveSymbol("TestScroll_Add");
        Script_RemoveSymbol("TestScroll_AddKey");
        Script_RemoveSymbol("TestScroll_SetEntry");
        gScriptedBox = nullptr;
        // The table is removed, so no later test reads this fixture's tick counter.
        FlowClock_InstallTable(nullptr);
        WidgetFixture::TearDown();
    }
    // A list at the screen's top left, room for `room` lines when room > 0.
    ScrollListBox* Make(const std::string& collect, const std::string& get = "", int32_t room = 0) {
        // The height is 4 pixels more than room whole lines. For example, a line height of 12 and
        // a room of 5 give 64; with no room the height is 100.
        const std::string height = room > 0 ? std::to_string(4 + room * LineHeight()) : "100";
        Build("Task_New(902, \"ScrollListBox\", \"\", \"menufont.fnt\", \"" + collect + "\", \"" + get +
              "\", \"\", 200, " + height + ", \"TestWidgets_Note(1)\", \"TestWidgets_Note(2)\")");
        box_ = reinterpret_cast<ScrollListBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        InitData(Task(902));
        // Notes are cleared after InitData, so every test starts from an empty record.
        gNotes.clear();
        return box_;
    }
    // The line height the menu font gives.
    int32_t LineHeight() {
        // The line height is read once from a throwaway list built on task 902 and deleted at
        // once. Make calls this before its own Build, so the throwaway list is gone before the
        // real list takes task 902.
        if (nLineHeight_ == 0) {
            Build("Task_New(902, \"ScrollListBox\", \"\", \"menufont.fnt\", \"\", \"\", \"\", 200, 100, \"\", \"\")");
            nLineHeight_ = reinterpret_cast<ScrollListBox*>(Task(902))->nLineHeight;
            QTask_DeleteChildren(holder_);
        }
        return nLineHeight_;
    }
    // A click on the on-screen line (0 the top one) at the given tick.
    void ClickLine(int32_t line, int32_t tick) {
        gTicks = tick;
        const MenuWindow& w = box_->tWindow;
        // The y coordinate is the middle of the line: the top, plus line times the line height,
        // plus half a line.
        Click(Task(902), w.nXPos + 10, w.nYPos + line * box_->nLineHeight + box_->nLineHeight / 2);
    }
    void Key(int32_t key) {
        // Keys go through the key buffer, so the list has to capture the keyboard before it reads
        // them.
        KeyInterface_AddKeyToBuffer(key);
        Run(Task(902));
    }
    // The slide bar's integer value is the index of the top line on screen.
    int32_t Top() const { return SlideBar_GetIntValue(box_->ptSlideBar); }

    ScrollListBox* box_ = nullptr;
    int32_t nLineHeight_ = 0;
};

TEST_F(ScrollListBoxTest, TwoClicksOnTheSelectedLineRunTheSelectScriptOnlyWithinHalfASecond) {
    const struct {
        int32_t nGap;
        bool isDouble;
    } cases[] = {{14, true}, {15, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGap);
        Make("TestScroll_Fill(3)");
        // With a missing font the line height is 1, and then every ClickLine offset would fall on
        // nearly the same pixel.
        ASSERT_GT(box_->nLineHeight, 1) << "the menu font is part of the data";
        ClickLine(0, 200);
        EXPECT_TRUE(gNotes.empty()) << "a first click is no double click";
        ClickLine(0, 200 + c.nGap);
        EXPECT_EQ(gNotes, c.isDouble ? std::vector<int32_t>{kSelectNote} : std::vector<int32_t>{});
        EXPECT_EQ(box_->nActiveEntry, 0);
        EXPECT_EQ(WidgetSound_GetCount(), 0);
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(ScrollListBoxTest, AFirstClickOnAnotherLineOnlySelectsItAndASecondOneChoosesIt) {
    Make("TestScroll_Fill(3)");
    // A click on an unselected line selects it, runs the focus script and plays "menu_sel2". It
    // also exports nActiveID and nActiveEntry as task variables.
    ClickLine(1, 200);
    EXPECT_EQ(box_->nActiveEntry, 1);
    EXPECT_EQ(box_->nActiveID, 20);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kFocusNote});
    EXPECT_EQ(WidgetSound_GetCount(), 1);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_sel2");
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nActiveID"), 20);
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nActiveEntry"), 1);
    // Ten ticks later a click on the same line is a double click. The select script runs with no
    // new sound.
    ClickLine(1, 210);
    EXPECT_EQ(gNotes, (std::vector<int32_t>{kFocusNote, kSelectNote}));
    EXPECT_EQ(WidgetSound_GetCount(), 1);
}

TEST_F(ScrollListBoxTest, AClickBelowTheLastLineCountsAsOneOnTheSelectedLine) {
    Make("TestScroll_Fill(3)", "20", 6);
    ASSERT_EQ(box_->nActiveEntry, 1);
    ClickLine(4, 200);
    ClickLine(5, 205);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kSelectNote});
    EXPECT_EQ(box_->nActiveEntry, 1);
    EXPECT_EQ(box_->nActiveID, 20);
}

TEST_F(ScrollListBoxTest, TenLinesInRoomForFiveScrollByKeysWhileTheListHoldsTheKeyboard) {
    Make("TestScroll_Fill(10)", "", 5);
    EXPECT_EQ(ScrollListBox_GetVisibleLines(box_), 5);
    ASSERT_TRUE(box_->hasSlideBar);
    // With 10 lines and 5 visible, the top line can be 0 to 5, which gives 6 options.
    EXPECT_EQ(reinterpret_cast<SlideBar*>(box_->ptSlideBar)->nOptions, 6) << "top lines 0..5";
    Key(KEYINTERFACE_DOWN);
    EXPECT_EQ(box_->nActiveEntry, 0) << "keys wait until the TAB key rests on the list";
    // Setting the tab flag and running once makes the list capture the keyboard.
    box_->tWindow.isTabActive = 1;
    Run(Task(902));
    EXPECT_TRUE(box_->isKeyboardCaptured);
    EXPECT_EQ(MenuManager_GetCaptureKeyboardQTask(&manager_->tQTask), Task(902));
    Key(KEYINTERFACE_UP);
    EXPECT_EQ(box_->nActiveEntry, 0) << "Up at the first line does nothing";
    EXPECT_TRUE(gNotes.empty());
    for (int32_t i = 0; i < 7; ++i) Key(KEYINTERFACE_DOWN);
    EXPECT_EQ(box_->nActiveEntry, 7);
    EXPECT_EQ(box_->nActiveID, 80);
    EXPECT_EQ(Top(), 3) << "line 7 is the bottom visible line";
    EXPECT_EQ(gNotes.size(), 7u);
    Key(KEYINTERFACE_DOWN);
    Key(KEYINTERFACE_DOWN);
    Key(KEYINTERFACE_DOWN);
    EXPECT_EQ(box_->nActiveEntry, 9) << "Down at the last line does nothing";
    EXPECT_EQ(Top(), 5);
    for (int32_t i = 0; i < 6; ++i) Key(KEYINTERFACE_UP);
    EXPECT_EQ(box_->nActiveEntry, 3);
    EXPECT_EQ(Top(), 3);
    gNotes.clear();
    Key(KEYINTERFACE_ENTER);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kSelectNote});
    // With the tab flag cleared, Escape releases the keyboard capture, and later keys no longer
    // move the list.
    box_->tWindow.isTabActive = 0;
    Key(KEYINTERFACE_ESCAPE);
    EXPECT_FALSE(box_->isKeyboardCaptured);
    EXPECT_EQ(MenuManager_GetCaptureKeyboardQTask(&manager_->tQTask), nullptr);
    Key(KEYINTERFACE_DOWN);
    EXPECT_EQ(box_->nActiveEntry, 3) << "the released list takes no keys";
}

// The select script runs between the list's test of its index and the keys
// and reads that follow it in the same run: an index it writes past the lines
// is taken back to line 0 before anything reads a line with it.
TEST_F(ScrollListBoxTest, AnIndexTheSelectScriptWritesPastTheLinesIsTakenBackToTheFirstLine) {
    for (const int32_t written : {5000, -5000, 3}) {
        SCOPED_TRACE(written);
        Build("Task_New(902, \"ScrollListBox\", \"\", \"menufont.fnt\", \"TestScroll_Fill(3)\", \"\", \"\", 200, "
              "100, \"TestScroll_SetEntry(" + std::to_string(written) + ")\", \"\")");
        // gScriptedBox is set, so the select script's SetEntry writes into this list.
        box_ = gScriptedBox = reinterpret_cast<ScrollListBox*>(Task(902));
        InitData(Task(902));
        box_->tWindow.isTabActive = 1;
        Run(Task(902));
        ASSERT_TRUE(box_->isKeyboardCaptured);
        KeyInterface_AddKeyToBuffer(KEYINTERFACE_ENTER);
        KeyInterface_AddKeyToBuffer(KEYINTERFACE_DOWN);
        Run(Task(902));
        EXPECT_EQ(box_->nActiveEntry, 1) << "Down from line 0";
        EXPECT_EQ(box_->nActiveID, 20);
        KeyInterface_AddKeyToBuffer(KEYINTERFACE_ENTER);
        Run(Task(902));
        EXPECT_EQ(box_->nActiveEntry, 0);
        EXPECT_EQ(box_->nActiveID, 10);
        QTask_DeleteChildren(holder_);
        gScriptedBox = nullptr;
    }
}

TEST_F(ScrollListBoxTest, TheGetScriptSelectsItsKeyAndOneMatchingNoLineSelectsLine0) {
    Make("TestScroll_Fill(3)", "30", 2);
    EXPECT_EQ(box_->nActiveEntry, 2);
    EXPECT_EQ(box_->nActiveID, 30);
    Run(Task(902));
    EXPECT_EQ(Top(), 1) << "the selection is brought into view";
    QTask_DeleteChildren(holder_);
    Make("TestScroll_Fill(3)", "55");
    EXPECT_EQ(box_->nActiveEntry, 0);
    EXPECT_EQ(box_->nActiveID, 10);
    QTask_DeleteChildren(holder_);
    // With an empty collect the list has no lines, and an unmatched get key leaves nActiveID at 0.
    Make("", "55");
    EXPECT_EQ(box_->nLines, 0);
    EXPECT_EQ(box_->nActiveID, 0);
    ClickLine(0, 200);
    ClickLine(0, 201);
    EXPECT_TRUE(gNotes.empty()) << "clicks on an empty list are ignored";
}

TEST_F(ScrollListBoxTest, AnUpdateSetFromAScriptCollectsAgainOnTheNextRunAndClears) {
    widgettest::gValue = 2;
    Make("TestScroll_Fill(TestWidgets_Value())");
    ASSERT_EQ(box_->nLines, 2);
    widgettest::gValue = 4;
    Run(Task(902));
    // Changing gValue alone does not collect again; only isUpdate asks for a new collect.
    EXPECT_EQ(box_->nLines, 2) << "nothing asked for a new collect";
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // The update is written the way a script would write it, as "<task's unique name>.isUpdate =
    // 1" parsed as a script line.
    const std::string update = std::string(Level_GetUniqueQTaskNameFromTask(unique, Task(902))) + ".isUpdate = 1";
    Script_ParseLineInt32(update.c_str());
    EXPECT_EQ(box_->isUpdate, 1);
    Run(Task(902));
    // The count is 4, not 2 + 4, so a requested collect starts from an empty list. Afterwards the
    // flag reads 0 both in the struct and as a task variable.
    EXPECT_EQ(box_->nLines, 4);
    EXPECT_EQ(box_->isUpdate, 0);
    EXPECT_DOUBLE_EQ(Variable(Task(902), "isUpdate"), 0);
}

TEST_F(ScrollListBoxTest, A65thLineADuplicateKeyAndACallOutsideACollectAreRefusedAndLongTextsCut) {
    Make("TestScroll_Fill(64) + TestScroll_Add(9999) + TestScroll_Add(10)");
    EXPECT_EQ(box_->nLines, 64);
    EXPECT_EQ(box_->atLine[63].nKey, 640);
    EXPECT_STREQ(box_->atLine[0].zText, "Item 1") << "the first line of a key stays";
    QTask_DeleteChildren(holder_);
    gText = std::string(200, 'w');
    // The repeated key 5 is refused, which leaves two lines. The 200-byte text is kept as 127
    // bytes.
    Make("TestScroll_Add(5) + TestScroll_Add(7) + TestScroll_Add(5)");
    ASSERT_EQ(box_->nLines, 2);
    EXPECT_EQ(box_->atLine[1].nKey, 7);
    EXPECT_EQ(std::strlen(box_->atLine[0].zText), 127u);
    EXPECT_EQ(box_->atLine[0].zDisplayed, box_->atLine[0].zText) << "plain text is shown as it is";
    // Outside a collect there is no active list, so both add calls change nothing, and IsFull
    // reports 0.
    ScrollListBox_AddItemEx("outside", 3, 0);
    ScrollListBox_AddItem("outside", 4);
    EXPECT_EQ(box_->nLines, 2);
    EXPECT_EQ(ScrollListBox_GetActiveScrollListBox(), nullptr);
    EXPECT_EQ(ScrollListBox_IsFull(), 0);
    Draw(Task(902));  // long lines and all
}

TEST_F(ScrollListBoxTest, LocalisedLinesShowTheirTextAndAMissingFontDrawsNoLines) {
    gText = "no/such key";
    Build("Task_New(902, \"ScrollListBox\", \"\", \"nofont.fnt\", \"TestScroll_AddKey(3)\", \"\", \"\", 200, 100, "
          "\"\", \"\")");
    box_ = reinterpret_cast<ScrollListBox*>(Task(902));
    ASSERT_NE(box_, nullptr);
    InitData(Task(902));
    // A font that cannot be loaded leaves ptText null and the line height at 1. The list still
    // collects, runs and draws.
    EXPECT_EQ(box_->ptText, nullptr);
    EXPECT_EQ(box_->nLineHeight, 1);
    ASSERT_EQ(box_->nLines, 1);
    EXPECT_EQ(box_->atLine[0].isLocalise, 1);
    EXPECT_STREQ(box_->atLine[0].zDisplayed, Config_GetLocalizedString("no/such key"));
    Run(Task(902));
    Draw(Task(902));
}

TEST_F(ScrollListBoxTest, KeysTheLinkCannotReadDoNotHoldTheListInItsRun) {
    Make("TestScroll_Fill(3)");
    box_->tWindow.isTabActive = 1;
    Run(Task(902));
    KeyInterface_SetTable(nullptr);  // the ring's reader gone, its keys still pending
    KeyInterface_AddKeyToBuffer(KEYINTERFACE_DOWN);
    // With no table, the list cannot read the pending Down, and the key stays in the buffer.
    Run(Task(902));
    EXPECT_EQ(KeyInterface_IsCharacterInBuffer(), 1);
    // Opening the key interface again empties the ring, so the Down never moves the list.
    KeyInterface_Open();
    Run(Task(902));
    EXPECT_EQ(box_->nActiveEntry, 0) << "the ring was emptied when it opened again";
}

}  // namespace
