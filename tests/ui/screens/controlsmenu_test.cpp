// Controls menu: capturing a key for a clicked cell, moving a taken input,
// compacting, Escape, headings, the key twins, the write-back and its limit,
// clicks outside the rows, restoring defaults and the scroll conversions.
#include "ui/screens/controlsmenu.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/inputdevice.h"
#include "level/configprofile.h"
#include "ui/menu/keyinterface.h"
#include "ui/widgets/widget_fixture.h"

namespace {

// Alias for the value a binding cell holds when it is empty; the tests pass it both as an input to
// bind, which means clearing the cell, and as the expected result.
constexpr int32_t NONE = CONTROLSMENU_NO_INPUT;

// Returns the index of the named entry in Config_atDeviceSource, found by a linear search; that
// index is what aiFirstKey and aiSecondKey store. An unknown name records a test failure and
// returns NONE, so the test goes on with an empty cell instead of stopping.
int32_t Source(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_INPUT_CODES; ++i)
        if (std::strcmp(Config_atDeviceSource[i].zName, name) == 0) return i;
    ADD_FAILURE() << name;
    return NONE;
}

class ControlsMenuTest : public widgettest::WidgetFixture {
protected:
    // Keyboard and mouse state are zeroed, and the default inputs are set, before the task is
    // built and InitData runs. This way the rows read the default table and no key seems held on
    // the first run. The key buffer and sound log are emptied so each test sees only its own
    // events.
    void SetUp() override {
        WidgetFixture::SetUp();
        std::memset(&Keyboard_tKeyboard, 0, sizeof Keyboard_tKeyboard);
        std::memset(&Mouse_tMouse, 0, sizeof Mouse_tMouse);
        Config_SetDefaultInputOptions();
        Build("Task_New(902, \"ControlsMenu\", \"\")");
        menu_ = reinterpret_cast<ControlsMenu*>(Task(902));
        ASSERT_NE(menu_, nullptr);
        InitData(Task(902));
        KeyInterface_FlushBuffer();
        WidgetSound_Reset();
        // Rows 1 to 3 must be bindable, because the tests below click them and bind keys to them.
        for (int32_t row : {1, 2, 3}) ASSERT_FALSE(menu_->aisHeading[row]) << row;
    }
    // Clears input again so a key or button left held by a failing test does not carry over into
    // the next one.
    void TearDown() override {
        std::memset(&Keyboard_tKeyboard, 0, sizeof Keyboard_tKeyboard);
        std::memset(&Mouse_tMouse, 0, sizeof Mouse_tMouse);
        WidgetFixture::TearDown();
    }
    // Empties every cell up to CONTROLSMENU_MAX_ACTIONS, so a captured input can only collide with
    // bindings the test itself sets.
    void ClearAll() {
        for (int32_t i = 0; i < CONTROLSMENU_MAX_ACTIONS; ++i) menu_->aiFirstKey[i] = menu_->aiSecondKey[i] = NONE;
    }
    void Set(int32_t row, int32_t first, int32_t second) {
        menu_->aiFirstKey[row] = first;
        menu_->aiSecondKey[row] = second;
    }
    void ExpectRow(int32_t row, int32_t first, int32_t second) {
        EXPECT_EQ(menu_->aiFirstKey[row], first) << "row " << row;
        EXPECT_EQ(menu_->aiSecondKey[row], second) << "row " << row;
    }
    // A click on the cell of the row shown at that place (0 to 9).
    void ClickCell(int32_t shownRow, bool isSecond) {
        const MenuWindow& w = menu_->tWindow;
        // The x offsets 50 and 400 land in the left and right columns, and the extra 5 puts the
        // click inside the row band. The shown row is counted from the scroll offset: with nOffset
        // 50, shown row 2 is action 52.
        Click(Task(902), w.nXPos + (isSecond ? 400 : 50), w.nYPos + shownRow * CONTROLSMENU_ROW_HEIGHT + 5);
    }
    // One run with the key held.
    void Press(int32_t code) {
        // The key is held for exactly one run. Clearing it afterwards keeps later runs from
        // capturing it again.
        Keyboard_tKeyboard.abyKey[code] |= KEYBOARD_KEY_DOWN;
        Run(Task(902));
        Keyboard_tKeyboard.abyKey[code] = 0;
    }
    // Reads an entry of the active player's written remap table, which ChangeData fills.
    const RemapButton& Entry(int32_t i) const { return Config_GetActivePlayerRemapButtonTable()[i]; }

    ControlsMenu* menu_ = nullptr;
};

TEST_F(ControlsMenuTest, CapturingATakenKeyMovesItAndTheLosersSecondBindingMovesFirst) {
    ClearAll();
    const int32_t x = Source("KEY_X"), y = Source("KEY_Y"), z = Source("KEY_Z");
    // Row 1 holds X and Y, and row 2 holds only Z, so capturing X for row 2 takes an input that
    // row 1 already holds.
    Set(1, x, y);
    Set(2, z, NONE);
    ClickCell(2, false);
    ASSERT_EQ(menu_->isCapturing, 1);
    EXPECT_EQ(menu_->nSelectedRow, 2);
    EXPECT_EQ(menu_->isSecondColumn, 0);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_sel2");
    // While a capture is waiting, the manager stays paused.
    EXPECT_EQ(manager_->eState, MENUMANAGER_STATE_PAUSED);
    Run(Task(902));  // nothing pressed: still waiting
    EXPECT_EQ(menu_->isCapturing, 1);
    Press('X');
    EXPECT_EQ(menu_->isCapturing, 0);
    EXPECT_EQ(menu_->nSelectedRow, -1);
    EXPECT_NE(manager_->eState, MENUMANAGER_STATE_PAUSED);
    // The rfind check with position 0 only tests that the last sound name starts with "menu_k0".
    EXPECT_EQ(std::string(WidgetSound_GetLast()).rfind("menu_k0", 0), 0u) << WidgetSound_GetLast();
    ExpectRow(2, x, NONE);
    // Row 1 lost X, so its second binding Y moved into the first column. A single binding is shown
    // in both columns.
    ExpectRow(1, y, y);
}

TEST_F(ControlsMenuTest, BindingFollowsTheColumnsAndTakesTheInputFromItsHolder) {
    const int32_t x = Source("KEY_X"), y = Source("KEY_Y"), z = Source("KEY_Z"), w = Source("KEY_W");
    // aRow and aOther are rows 2 and 5 before the bind, nInput is what gets bound (NONE clears the
    // cell), and the After fields are the rows expected afterwards.
    struct Case {
        const char* zName;
        int32_t aRow[2], aOther[2];
        int32_t nInput, isSecond;
        int32_t aRowAfter[2], aOtherAfter[2];
    };
    const Case cases[] = {
        {"single binding replaced in both columns", {x, x}, {NONE, NONE}, z, 0, {z, z}, {NONE, NONE}},
        {"second column beside a single binding", {x, x}, {NONE, NONE}, z, 1, {x, z}, {NONE, NONE}},
        {"taken first: the holder's second moves first", {x, y}, {z, w}, z, 0, {z, y}, {w, w}},
        {"taken second: the holder keeps its first", {x, y}, {z, w}, w, 1, {x, w}, {z, NONE}},
        {"taken single: the holder is left empty", {x, y}, {z, z}, z, 1, {x, z}, {NONE, NONE}},
        {"cleared first: the second moves in", {x, y}, {NONE, NONE}, NONE, 0, {y, y}, {NONE, NONE}},
        {"cleared second", {x, y}, {NONE, NONE}, NONE, 1, {x, NONE}, {NONE, NONE}},
        {"cleared single", {x, x}, {NONE, NONE}, NONE, 0, {NONE, NONE}, {NONE, NONE}},
        {"own second taken into the first", {x, y}, {NONE, NONE}, y, 0, {y, y}, {NONE, NONE}},
        {"second of an empty row becomes its single", {NONE, NONE}, {z, z}, z, 1, {z, z}, {NONE, NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        ClearAll();
        Set(2, c.aRow[0], c.aRow[1]);
        Set(5, c.aOther[0], c.aOther[1]);
        // Bind is called directly, without a click or key capture, so each case checks only the
        // binding rules. For example, "taken first" starts with row 2 as {X, Y} and row 5 as {Z,
        // W}. Binding Z to row 2's first column gives {Z, Y}, and row 5's W moves first, giving
        // {W, W}.
        ControlsMenu_Bind(Task(902), 2, c.nInput, c.isSecond);
        ExpectRow(2, c.aRowAfter[0], c.aRowAfter[1]);
        ExpectRow(5, c.aOtherAfter[0], c.aOtherAfter[1]);
    }
}

TEST_F(ControlsMenuTest, EscapeClearsTheCellAndTheSecondBindingMovesIntoIt) {
    ClearAll();
    const int32_t x = Source("KEY_X"), y = Source("KEY_Y");
    Set(3, x, y);
    ClickCell(3, false);
    ASSERT_EQ(menu_->isCapturing, 1);
    // While the Escape key's own state is held nothing is taken.
    Keyboard_tKeyboard.abyKey[30] = KEYBOARD_KEY_DOWN;
    // With key 30 held, the Z press in the same run is not taken and the capture keeps waiting.
    Press('Z');
    Keyboard_tKeyboard.abyKey[30] = 0;
    EXPECT_EQ(menu_->isCapturing, 1);
    // Escape comes through the KeyInterface buffer, not the key state. It clears the captured
    // cell, and row 3's second binding Y fills the first, giving {Y, Y}.
    KeyInterface_AddKeyToBuffer(KEYINTERFACE_ESCAPE);
    Run(Task(902));
    EXPECT_EQ(menu_->isCapturing, 0);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_cancel");
    ExpectRow(3, y, y);
}

TEST_F(ControlsMenuTest, AClickInTheRightColumnBindsTheSecondBinding) {
    ClearAll();
    Set(1, Source("KEY_X"), Source("KEY_X"));
    ClickCell(1, true);
    ASSERT_EQ(menu_->isCapturing, 1);
    EXPECT_EQ(menu_->isSecondColumn, 1);
    Press('Q');
    // Row 1 was X alone, shown twice. Binding Q to the right column keeps X first and makes Q the
    // second.
    ExpectRow(1, Source("KEY_X"), Source("KEY_Q"));
}

TEST_F(ControlsMenuTest, ADigitKeyResolvesToTheFirstOfItsTwinsInTableOrder) {
    // Pins the table order the next check relies on: the lookup returns the earlier of the two
    // entries for the same key.
    ASSERT_LT(Source("KEY_1"), Source("KEY_NUMPAD1"));
    EXPECT_EQ(ControlsMenu_GetInputIndex(INPUTPORT_DEVICE_KEYBOARD, '1'), Source("KEY_1"));
    ClearAll();
    ClickCell(1, false);
    Press('1');
    ExpectRow(1, Source("KEY_1"), Source("KEY_1"));
    EXPECT_EQ(ControlsMenu_GetInputIndex(INPUTPORT_DEVICE_MOUSE, 0x02), Source("MOUSE_BUTTON_2"));
    // A code that no source matches gives NONE.
    EXPECT_EQ(ControlsMenu_GetInputIndex(INPUTPORT_DEVICE_KEYBOARD, -1), NONE);
}

TEST_F(ControlsMenuTest, AMouseButtonIsTakenWhenTheButtonWordIsExactlyItsMask) {
    ClearAll();
    ClickCell(1, false);
    Mouse_tMouse.uiButtons = 0x03;  // two buttons: no single source
    Run(Task(902));
    EXPECT_EQ(menu_->isCapturing, 1);
    // 0x02 is exactly one button's mask, so this run captures it. The earlier 0x03 matched no
    // single source and was ignored.
    Mouse_tMouse.uiButtons = 0x02;
    Run(Task(902));
    Mouse_tMouse.uiButtons = 0;
    EXPECT_EQ(menu_->isCapturing, 0);
    ExpectRow(1, Source("MOUSE_BUTTON_2"), Source("MOUSE_BUTTON_2"));
}

TEST_F(ControlsMenuTest, HeadingRowsNeitherCaptureNorReachTheTable) {
    // Row 0 is a heading, so the click on it below starts no capture and plays no sound.
    ASSERT_TRUE(menu_->aisHeading[0]);
    ClickCell(0, false);
    EXPECT_EQ(menu_->isCapturing, 0);
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    ClearAll();
    // The heading row is given bindings here only to show that ChangeData skips it. Only row 1's Z
    // is written, so the table has one entry.
    Set(0, Source("KEY_X"), Source("KEY_Y"));
    Set(1, Source("KEY_Z"), Source("KEY_Z"));
    ChangeData(Task(902));
    ASSERT_EQ(Config_GetActivePlayerNumRemapButtons(), 1);
    // The entry's 64-bit mask is rebuilt from its high and low words and must equal action 1's
    // input button.
    EXPECT_EQ((uint64_t{Entry(0).uiButtonHigh} << 32) | Entry(0).uiButtonLow, Config_GetActionInputButton(1));
    EXPECT_EQ(Entry(0).iCode, 'Z');
}

TEST_F(ControlsMenuTest, TheWrittenTableListsEachActionsFirstBindingBeforeItsSecond) {
    ClearAll();
    const int32_t x = Source("KEY_X"), y = Source("KEY_Y"), z = Source("KEY_Z"), b2 = Source("MOUSE_BUTTON_2");
    Set(3, z, z);
    Set(1, x, b2);
    // An empty first cell with a filled second writes one entry. Read back, it shows as {Y, Y}.
    Set(2, NONE, y);
    ChangeData(Task(902));
    // Four entries: row 1 gives two, and rows 2 and 3 give one each, because Z in both columns
    // counts once.
    ASSERT_EQ(Config_GetActivePlayerNumRemapButtons(), 4);
    struct Want {
        int32_t nAction, eDevice, iCode;
    };
    const Want want[] = {{1, INPUTPORT_DEVICE_KEYBOARD, 'X'},
                         {1, INPUTPORT_DEVICE_MOUSE, 0x02},
                         {2, INPUTPORT_DEVICE_KEYBOARD, 'Y'},
                         {3, INPUTPORT_DEVICE_KEYBOARD, 'Z'}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const uint64_t mask = (uint64_t{Entry(i).uiButtonHigh} << 32) | Entry(i).uiButtonLow;
        EXPECT_EQ(mask, Config_GetActionInputButton(want[i].nAction));
        EXPECT_EQ(Entry(i).eDevice, want[i].eDevice);
        EXPECT_EQ(Entry(i).iCode, want[i].iCode);
    }
    // Read back, each row shows what it wrote.
    InitData(Task(902));
    ExpectRow(1, x, b2);
    ExpectRow(2, y, y);
    ExpectRow(3, z, z);
}

TEST_F(ControlsMenuTest, NinetyEightBindingsWriteTheFirstEightyThree) {
    ClearAll();
    std::vector<int32_t> order;
    int32_t next = 0;
    // Each bindable action gets two different inputs, next and next + 49. order records the action
    // once per binding, first then second, in the order they are written. That makes 98 bindings
    // for 49 actions.
    for (int32_t a = 0; a < CONFIG_NUM_ACTIONS; ++a) {
        if (menu_->aisHeading[a]) continue;
        Set(a, next, next + 49);
        order.push_back(a);
        order.push_back(a);
        ++next;
    }
    ASSERT_EQ(order.size(), 98u);
    ChangeData(Task(902));
    // The write stops at CONTROLSMENU_MAX_WRITTEN entries, which the test name puts at 83 of the
    // 98.
    ASSERT_EQ(Config_GetActivePlayerNumRemapButtons(), CONTROLSMENU_MAX_WRITTEN);
    // The last one written is the 42nd bindable action's first binding.
    const uint64_t mask = (uint64_t{Entry(82).uiButtonHigh} << 32) | Entry(82).uiButtonLow;
    EXPECT_EQ(mask, Config_GetActionInputButton(order[82]));
    RemapButton expected{};
    // The expected device and code are obtained by translating the same input index that the
    // action's first cell holds.
    Config_TranslateGameInputCodeToRemapButton(&expected, menu_->aiFirstKey[order[82]]);
    EXPECT_EQ(Entry(82).eDevice, expected.eDevice);
    EXPECT_EQ(Entry(82).iCode, expected.iCode);
}

TEST_F(ControlsMenuTest, AClickOutsideTheActionRowsChangesNothing) {
    for (int32_t offset : {50, -3, 1000}) {
        SCOPED_TRACE(offset);
        menu_->nOffset = offset;
        // Offsets 50, -3 and 1000 put the clicked shown row at actions 55, -3 and 1000. All of
        // these are outside the action rows, so nothing is selected and no sound plays. Draw must
        // still cope with such an offset.
        ClickCell(offset == 50 ? 5 : 0, false);
        EXPECT_EQ(menu_->isCapturing, 0);
        EXPECT_EQ(menu_->nSelectedRow, -1);
        EXPECT_EQ(WidgetSound_GetCount(), 0);
        Draw(Task(902));
    }
    menu_->nOffset = 50;
    ClickCell(2, false);  // the last action
    EXPECT_EQ(menu_->isCapturing, 1);
    EXPECT_EQ(menu_->nSelectedRow, 52);
    // The script-visible nOffset variable reports the same value as the field.
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nOffset"), 50.0);
}

TEST_F(ControlsMenuTest, TheResetFlagRestoresTheDefaultBindings) {
    ClearAll();
    // The written table is emptied first, so the restored count can only come from the defaults.
    Config_SetActivePlayerNumRemapButtons(0);
    const RemapButton& first = Config_GetDefaultRemapButtonTable()[0];
    // The action is looked up from the first default entry's button mask, so its cell can be
    // compared with that entry's device and code.
    const int32_t action = Config_GetActionFromInputButton(first.uiButtonLow, first.uiButtonHigh);
    menu_->isReset = 1;
    Run(Task(902));
    // One run consumes the reset flag.
    EXPECT_EQ(menu_->isReset, 0);
    EXPECT_EQ(Config_GetActivePlayerNumRemapButtons(), CONFIG_NUM_DEFAULT_REMAP_BUTTONS);
    EXPECT_NE(menu_->aiFirstKey[action], NONE);
    EXPECT_EQ(menu_->aiFirstKey[action], ControlsMenu_GetInputIndex(first.eDevice, first.iCode));
}

TEST_F(ControlsMenuTest, TheScrollConversionsMapOffsetsOntoZeroToOne) {
    struct Case {
        const char* zLine;
        int32_t nInt;
        double fReal;
    };
    // The cases fit offset = value × 43 + 0.5 and value = offset ÷ 43. The int parse truncates, so
    // 0.01 gives a real 0.93 but an int 0, and 21.5 gives a real 0.5 but an int 0.
    const Case cases[] = {
        {"ControlsMenu_ConvertOffsetFromFloat(0.0)", 0, 0.5},
        {"ControlsMenu_ConvertOffsetFromFloat(1.0)", 43, 43.5},
        {"ControlsMenu_ConvertOffsetFromFloat(0.5)", 22, 22.0},
        {"ControlsMenu_ConvertOffsetFromFloat(0.01)", 0, 0.93},
        {"ControlsMenu_ConvertFloatFromOffset(43)", 1, 1.0},
        {"ControlsMenu_ConvertFloatFromOffset(0)", 0, 0.0},
        {"ControlsMenu_ConvertFloatFromOffset(21.5)", 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zLine);
        // The same script line is parsed once as an int and once as a float, so both result types
        // are checked.
        EXPECT_EQ(Script_ParseLineInt32(c.zLine), c.nInt);
        EXPECT_NEAR(Script_ParseLineFloat(c.zLine), c.fReal, 1e-6);
    }
}

}  // namespace
