// Input box: typing from the key ring with the manager paused, the string
// length and its bounds, numeric input, deleting at the ends, Enter and
// Escape, hidden text and the getters' InputBox_SetString.
#include "ui/widgets/inputbox.h"

#include "ui/menu/keyinterface.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

// The text that TestInput_Set hands to the box.
std::string gString;
// TestInput_Set(): the getter a get script calls.
ScriptValue Set(ScriptContext, ScriptArgs*) {
    // Writes only to the active box, which exists while a get script runs from InitData.
    InputBox_SetString(gString.c_str());
    return ScriptValue_Int(1);
}

class InputBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        gString.clear();
        Script_RegisterIntFunction("TestInput_Set", Set, 0, 0);
        // Empties the key ring so that keys left by an earlier test are not typed here.
        KeyInterface_FlushBuffer();
    }
    void TearDown() override {
        // Also clears keys a test left unread, such as the '3' after Enter.
        KeyInterface_FlushBuffer();
        Script_RemoveSymbol("TestInput_Set");
        WidgetFixture::TearDown();
    }
    InputBox* Make(int32_t length, int32_t isHidden = 0, int32_t isNumeric = 0, const char* get = "") {
        // Arguments: width 100, the string length, the get script, then TestWidgets_Note(2), which
        // ChangeData runs, and TestWidgets_Note(1), which runs when Enter ends editing, then the
        // hidden and numeric flags.
        Build("Task_New(902, \"InputBox\", \"\", 100, " + std::to_string(length) + ", \"" + get +
              "\", \"TestWidgets_Note(2)\", \"TestWidgets_Note(1)\", " + std::to_string(isHidden) + ", " +
              std::to_string(isNumeric) + ")");
        box_ = reinterpret_cast<InputBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        InitData(Task(902));
        // Starting to edit pauses the manager and ending restores its state, so the manager starts
        // out interactive.
        manager_->eState = MENUMANAGER_STATE_INTERACTIVE;
        return box_;
    }
    // Enter handed down by the frame starts editing.
    void StartEditing() {
        box_->tWindow.nKey = KEYINTERFACE_ENTER;
        Run(Task(902));
        ASSERT_EQ(box_->isEditing, 1);
    }
    void Keys(const std::vector<int32_t>& keys) {
        // All keys go into the ring before one Run, so the run takes them in order and stops where
        // editing ends, leaving later keys for the manager.
        for (int32_t k : keys) KeyInterface_AddKeyToBuffer(k);
        Run(Task(902));
    }
    void Type(const std::string& text) {
        // Casting through unsigned char keeps bytes above 127 as positive key codes.
        for (char c : text) KeyInterface_AddKeyToBuffer(static_cast<unsigned char>(c));
        Run(Task(902));
    }
    InputBox* box_ = nullptr;
};

TEST_F(InputBoxTest, EnterStartsEditingAndASecondEnterEndsItAndRunsTheModifyScript) {
    Make(20);
    StartEditing();
    EXPECT_EQ(manager_->eState, MENUMANAGER_STATE_PAUSED);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_k01");
    Type("12");
    // Typing runs no script; only ending with Enter does.
    EXPECT_TRUE(gNotes.empty());
    // Enter ends editing, so '3' is left in the ring.
    Keys({KEYINTERFACE_ENTER, '3'});
    EXPECT_EQ(box_->isEditing, 0);
    EXPECT_EQ(manager_->eState, MENUMANAGER_STATE_INTERACTIVE);
    EXPECT_EQ(gNotes, std::vector<int32_t>{1});
    EXPECT_STREQ(box_->zText, "12");
    EXPECT_EQ(KeyInterface_GetAsciiCode(), '3') << "keys after Enter stay for the manager";
    // ChangeData runs the other script, which adds note 2.
    ChangeData(Task(902));
    EXPECT_EQ(gNotes, (std::vector<int32_t>{1, 2}));
}

TEST_F(InputBoxTest, EscapeEndsEditingKeepingTheEditsWithoutTheModifyScript) {
    Make(20);
    StartEditing();
    // Escape ends editing like Enter does, but the text is kept and no note is added.
    Keys({'4', '5', KEYINTERFACE_ESCAPE});
    EXPECT_EQ(box_->isEditing, 0);
    EXPECT_EQ(manager_->eState, MENUMANAGER_STATE_INTERACTIVE);
    EXPECT_STREQ(box_->zText, "45");
    EXPECT_TRUE(gNotes.empty());
}

TEST_F(InputBoxTest, TypingStopsOneShortOfTheStringLengthHeldTo512) {
    struct Case {
        int32_t nLength;
        size_t nKept;
    };
    // Each length allows length - 1 characters: 20 keeps 19, 100000 is held to 512 and keeps 511,
    // and 0 or less keeps none.
    for (const Case c : {Case{20, 19}, Case{100000, 511}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.nLength);
        Make(c.nLength);
        StartEditing();
        // Types 24 batches of 25, which is 600 characters and more than any bound.
        for (int32_t i = 0; i < 600; i += 25) Type(std::string(25, 'x'));
        EXPECT_EQ(std::strlen(box_->zText), c.nKept);
        Draw(Task(902));  // a full text with the cursor at its end
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(InputBoxTest, NumericInputTakesDigitsAndAPointOnly) {
    Make(20, 0, 1);
    StartEditing();
    // In numeric mode the letters, the minus sign, the space and the quote are dropped, leaving
    // 1.23.
    Type("a1.2b-3 \"");
    EXPECT_STREQ(box_->zText, "1.23");
    QTask_DeleteChildren(holder_);
    Make(20);
    StartEditing();
    // 7 is a control code, and 0x1FF (511) and -42 lie outside the character range.
    Keys({'a', '"', 7, 0x1FF, -42, 'Z', ' '});
    EXPECT_STREQ(box_->zText, "aZ ") << "quotes, control codes and codes out of range are dropped";
}

TEST_F(InputBoxTest, CursorKeysAndDeletingEditInPlaceAndDoNothingAtTheEnds) {
    Make(20);
    StartEditing();
    Type("abc");
    WidgetSound_Reset();
    // The cursor stands at the end after typing, so Delete removes nothing.
    Keys({KEYINTERFACE_DELETE});
    EXPECT_STREQ(box_->zText, "abc");
    // At the start, Backspace has nothing before it to remove.
    Keys({KEYINTERFACE_HOME, KEYINTERFACE_BACKSPACE});
    EXPECT_STREQ(box_->zText, "abc");
    // Neither key played a sound, because nothing was removed.
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    // Delete at position 0 removes 'a'.
    Keys({KEYINTERFACE_DELETE});
    EXPECT_STREQ(box_->zText, "bc");
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_k01");
    // From "bc" with the cursor at 0: Right moves to 1, X gives "bXc", End and Backspace give
    // "bX", the two Lefts bring the cursor to 0, and Y is inserted in front.
    Keys({KEYINTERFACE_RIGHT, 'X', KEYINTERFACE_END, KEYINTERFACE_BACKSPACE, KEYINTERFACE_LEFT, KEYINTERFACE_LEFT,
          KEYINTERFACE_UP, 'Y'});
    EXPECT_STREQ(box_->zText, "YbX");
    EXPECT_EQ(box_->nCursor, 1);
    // 'Y' is 89: 89 % 7 + 1 = 6.
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_k06");
}

TEST_F(InputBoxTest, AHiddenTextShowsOneStarPerCharacter) {
    Make(20, 1);
    StartEditing();
    Type("k9!Qz");
    char shown[64];
    // The shown text has a star for each character, while zText keeps the typed text.
    InputBox_GetShownText(Task(902), shown, sizeof shown);
    EXPECT_STREQ(shown, "*****");
    EXPECT_STREQ(box_->zText, "k9!Qz");
    // Draws the box with its hidden text.
    Draw(Task(902));
}

TEST_F(InputBoxTest, SetStringFillsOnlyTheActiveBoxAndCutsTo511) {
    gString = std::string(2000, 'n');
    // The get script runs during InitData with this box active, and its 2000 characters are cut to
    // 511.
    Make(20, 0, 0, "TestInput_Set()");
    EXPECT_EQ(std::strlen(box_->zText), 511u);
    EXPECT_EQ(InputBox_GetActiveInputBox(), nullptr);
    // Outside a get script no box is active, so this call changes nothing.
    InputBox_SetString("outside");
    EXPECT_EQ(std::strlen(box_->zText), 511u);
    gString = "name";
    // InitData runs the get script again and replaces the text.
    InitData(Task(902));
    EXPECT_STREQ(box_->zText, "name");
}

TEST_F(InputBoxTest, ScriptsSeeTheTextAsA256ByteVariable) {
    gString = "pilot";
    Make(20, 0, 0, "TestInput_Set()");
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // The text is reachable as the variable zData under the task's unique name.
    const std::string name = std::string(Level_GetUniqueQTaskNameFromTask(unique, Task(902))) + ".zData";
    char read[64];
    EXPECT_STREQ(Script_ParseLineString(read, sizeof read, name.c_str()), "pilot");
    // Assigning 300 characters through the script keeps at most 255, which is the room a 256-byte
    // variable has beside its terminator.
    Script_ParseLineInt32((name + " = \"" + std::string(300, 'w') + "\"").c_str());
    EXPECT_LE(std::strlen(box_->zText), 255u);
    EXPECT_EQ(box_->zText[0], 'w');
}

TEST_F(InputBoxTest, AScreenActivationEndsEditing) {
    Make(20);
    StartEditing();
    // With isActivated set while editing, the next run ends editing before the typed keys reach
    // the text.
    manager_->tInputContext.isActivated = 1;
    Type("ab");
    EXPECT_EQ(box_->isEditing, 0);
    EXPECT_STREQ(box_->zText, "");
    // Reset so the flag does not carry into later use of the manager.
    manager_->tInputContext.isActivated = 0;
}

}  // namespace
