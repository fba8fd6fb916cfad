// List box: stepping round the list, the get script's key, the modify script,
// a full list and duplicate keys, a disabled box and the cut entry text.
#include "ui/widgets/listbox.h"

#include "ui/menu/keyinterface.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

// TestLists_Add(key): adds an entry of that key, its text the key's digits.
ScriptValue Add(ScriptContext, ScriptArgs* args) {
    // Reads the one argument the function is registered with; the entry's text is the key written
    // in decimal.
    const int32_t key = Script_EvalArgInt(args, 0);
    ListBox_AddItem(std::to_string(key).c_str(), key);
    return ScriptValue_Int(1);
}
// TestLists_Fill(n): keys 10, 20, ... n entries.
ScriptValue Fill(ScriptContext, ScriptArgs* args) {
    const int32_t n = Script_EvalArgInt(args, 0);
    // Keys and texts run 10, 20, ... up to n * 10.
    for (int32_t i = 1; i <= n; ++i) ListBox_AddItem(std::to_string(i * 10).c_str(), i * 10);
    return ScriptValue_Int(1);
}

class ListBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Both functions take one argument.
        Script_RegisterIntFunction("TestLists_Add", Add, 0, 1);
        Script_RegisterIntFunction("TestLists_Fill", Fill, 0, 1);
    }
    void TearDown() override {
        Script_RemoveSymbol("TestLists_Add");
        Script_RemoveSymbol("TestLists_Fill");
        WidgetFixture::TearDown();
    }
    ListBox* Make(const std::string& collect, const std::string& get = "", const std::string& enabled = "") {
        // Arguments: a frame name, the menu font, a text width of 100, the collect script, the get
        // script, an empty script, the modify script that notes TestWidgets_Value(), then the
        // enabled script.
        Build("Task_New(902, \"ListBox\", \"\", \"frame\", \"menufont.fnt\", 100, \"" + collect + "\", \"" + get +
              "\", \"\", \"TestWidgets_Note(TestWidgets_Value())\", \"" + enabled + "\")");
        box_ = reinterpret_cast<ListBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        // InitData runs the collect script to fill the list and the get script to choose the
        // entry.
        InitData(Task(902));
        Draw(Task(902));  // places the arrows
        return box_;
    }
    void Key(int32_t key) {
        // The key is handed in through the window, and the run takes it.
        box_->tWindow.nKey = key;
        Run(Task(902));
    }
    // The left arrow sits 4 pixels into the box.
    int32_t LeftArrowX() const { return box_->tWindow.nXPos + 4; }
    // The right arrow sits 110 pixels in: 2 + 4 + 2 before the text, the 100-pixel text width from
    // Make, and 2 more; a different width in Make moves it.
    int32_t RightArrowX() const { return box_->tWindow.nXPos + 2 + 4 + 2 + 100 + 2; }

    ListBox* box_ = nullptr;
};

TEST_F(ListBoxTest, SteppingWrapsAtBothEndsByKeysAndArrows) {
    Make("TestLists_Fill(3)", "30");
    EXPECT_EQ(box_->nItems, 3);
    // Get script 30 picks the third entry, at index 2.
    EXPECT_EQ(box_->nIndex, 2);
    EXPECT_EQ(box_->nActiveID, 30);
    Run(Task(902));
    EXPECT_EQ(WidgetSound_GetCount(), 0) << "the key shown did not change";
    // Right from index 2 wraps to index 0.
    Key(KEYINTERFACE_RIGHT);
    EXPECT_EQ(box_->nActiveID, 10) << "right from the last shows the first";
    // The run consumes the key.
    EXPECT_EQ(box_->tWindow.nKey, 0);
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nActiveID"), 10);
    Key(KEYINTERFACE_LEFT);
    EXPECT_EQ(box_->nActiveID, 30) << "left from the first shows the last";
    // Clicking the left arrow steps back from 30 to 20.
    Click(Task(902), LeftArrowX(), box_->tWindow.nYPos + 4);
    EXPECT_EQ(box_->nActiveID, 20);
    Click(Task(902), RightArrowX(), box_->tWindow.nYPos + 4);
    EXPECT_EQ(box_->nActiveID, 30);
    // Four steps, each with one sound and one run of the modify script.
    EXPECT_EQ(WidgetSound_GetCount(), 4);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_high");
    EXPECT_EQ(gNotes.size(), 4u);
}

TEST_F(ListBoxTest, AKeyMatchingNoEntryShowsTheFirstAndCountsAsOneChange) {
    Make("TestLists_Fill(3)", "55");
    // Key 55 matches no entry, so the index falls to 0, but nActiveID stays 0 until a run.
    EXPECT_EQ(box_->nIndex, 0);
    EXPECT_EQ(box_->nActiveID, 0);
    // The first run finds the shown key different from nActiveID, which counts as one change with
    // one sound and one note.
    Run(Task(902));
    EXPECT_EQ(box_->nActiveID, 10);
    EXPECT_EQ(WidgetSound_GetCount(), 1);
    EXPECT_EQ(gNotes.size(), 1u);
    // The second run finds them equal.
    Run(Task(902));
    EXPECT_EQ(WidgetSound_GetCount(), 1);
    EXPECT_EQ(gNotes.size(), 1u);
}

TEST_F(ListBoxTest, A129thEntryAndADuplicateKeyChangeNothing) {
    // 128 entries fill the list; Add(10) repeats a key and Add(9999) would be the 129th, so both
    // are dropped.
    Make("TestLists_Fill(128) + TestLists_Add(10) + TestLists_Add(9999)");
    EXPECT_EQ(box_->nItems, 128);
    EXPECT_STREQ(box_->atItem[0].zText, "10") << "the first entry of a key stays";
    EXPECT_EQ(box_->atItem[127].nKey, 1280);
    QTask_DeleteChildren(holder_);
    // The second 5 is dropped as a duplicate.
    Make("TestLists_Add(5) + TestLists_Add(7) + TestLists_Add(5)");
    ASSERT_EQ(box_->nItems, 2);
    EXPECT_EQ(box_->atItem[1].nKey, 7);
    // Outside a collect script nothing is added.
    ListBox_AddItem("3", 3);
    EXPECT_EQ(box_->nItems, 2);
    EXPECT_EQ(ListBox_GetActiveListBox(), nullptr);
}

TEST_F(ListBoxTest, ADisabledBoxIgnoresArrowsAndKeys) {
    // Enabled script 0 disables the box, and get 20 picks the middle entry.
    Make("TestLists_Fill(3)", "20", "0");
    Key(KEYINTERFACE_RIGHT);
    Key(KEYINTERFACE_LEFT);
    Click(Task(902), LeftArrowX(), box_->tWindow.nYPos + 4);
    EXPECT_EQ(box_->nActiveID, 20);
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    EXPECT_TRUE(gNotes.empty());
}

TEST_F(ListBoxTest, AnEmptyListIgnoresTheArrowsAndAMissingFontLeavesNoText) {
    // nofont.fnt names no loaded font, and every script is empty, so the list has no entries.
    Build("Task_New(902, \"ListBox\", \"\", \"frame\", \"nofont.fnt\", 100, \"\", \"\", \"\", \"\", \"\")");
    box_ = reinterpret_cast<ListBox*>(Task(902));
    InitData(Task(902));
    EXPECT_EQ(box_->ptText, nullptr);
    Key(KEYINTERFACE_RIGHT);
    EXPECT_EQ(box_->nActiveID, 0);
    EXPECT_EQ(box_->nIndex, 0);
    Draw(Task(902));
    // 4 + 100 + 4 + 6 = 114: the text width between two 4-pixel borders plus 6 more; with no text
    // the height is the two borders alone.
    EXPECT_EQ(box_->tWindow.nWidth, 4 + 100 + 4 + 6);
    EXPECT_EQ(box_->tWindow.nHeight, 4 + 4);
}

TEST_F(ListBoxTest, AnEntryTooWideIsCutWithDotsAndOneOfWidthMinus4IsWhole) {
    Make("TestLists_Add(1)");
    QSprite* font = MenuManager_GetFont(&manager_->tQTask, "menufont.fnt");
    ASSERT_NE(font, nullptr);
    Text* text = Text_New(font, 0, 0, "");
    auto width = [&](const char* s) {
        Text_SetString(text, s);
        return Text_GetWidth(text);
    };
    // The whole entry's width in the menu font; a value over 12 keeps whole + 3 - 12 positive.
    const int32_t whole = width("123456789");
    ASSERT_GT(whole, 12);
    char out[300];
    // A width 4 pixels over the text keeps it whole.
    ListBox_FitText(text, "123456789", whole + 4, out, sizeof out);
    EXPECT_STREQ(out, "123456789");
    // One pixel less forces a cut ending in "...".
    ListBox_FitText(text, "123456789", whole + 3, out, sizeof out);
    const std::string shown = out;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string rest = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(std::string("123456789").substr(0, rest.size()), rest);
    // The kept prefix fits in the width less 12 pixels, and one more character would not; with
    // whole at 60, the width is 63 and the prefix must fit in 51.
    EXPECT_LE(width(rest.c_str()), whole + 3 - 12);
    const std::string longer = std::string("123456789").substr(0, rest.size() + 1);
    EXPECT_GT(width(longer.c_str()), whole + 3 - 12) << "no more is cut than needed";

    // The box shows its entry through the same cut.
    const int32_t cutWidth = width(out);
    Text_Delete(text);
    QTask_DeleteChildren(holder_);
    // The same width is given to a real box.
    Build("Task_New(902, \"ListBox\", \"\", \"frame\", \"menufont.fnt\", " + std::to_string(whole + 3) +
          ", \"TestLists_Add(123456789)\", \"\", \"\", \"\", \"\")");
    box_ = reinterpret_cast<ListBox*>(Task(902));
    InitData(Task(902));
    Run(Task(902));
    Draw(Task(902));
    ASSERT_NE(box_->ptText, nullptr);
    // The box shows its entry through the same cut as ListBox_FitText.
    EXPECT_EQ(Text_GetWidth(box_->ptText), cutWidth);
    EXPECT_STREQ(box_->atItem[0].zText, "123456789") << "the entry itself is kept whole";
}

TEST_F(ListBoxTest, AHugeWidthFromATaskFileIsHeldToItsBound) {
    // INT32_MAX and its negation must both land between 0 and 65535.
    for (const char* width : {"2147483647", "-2147483647"}) {
        SCOPED_TRACE(width);
        Build(std::string("Task_New(902, \"ListBox\", \"\", \"frame\", \"menufont.fnt\", ") + width +
              ", \"TestLists_Add(1)\", \"\", \"\", \"\", \"\")");
        box_ = reinterpret_cast<ListBox*>(Task(902));
        InitData(Task(902));
        Run(Task(902));
        Draw(Task(902));
        EXPECT_GE(box_->nTextWidth, 0);
        EXPECT_LE(box_->nTextWidth, 65535);
        // The window width is the held text width between the 4-pixel borders, plus 6.
        EXPECT_EQ(box_->tWindow.nWidth, 4 + box_->nTextWidth + 4 + 6);
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(ListBoxTest, EntryTextsAreCutTo255Characters) {
    Make("TestLists_Add(1)");
    // Fill through the link the way a collect script does.
    static std::string gText(600, '7');
    Script_RegisterIntFunction(
        "TestLists_Long",
        [](ScriptContext, ScriptArgs*) {
            ListBox_AddItem(gText.c_str(), 2);
            return ScriptValue_Int(1);
        },
        0, 0);
    QTask_DeleteChildren(holder_);
    // TestLists_Long runs as the collect script, so the box is active when the entry is added.
    Make("TestLists_Long()");
    // Removed once the box is built, after InitData has run it.
    Script_RemoveSymbol("TestLists_Long");
    ASSERT_EQ(box_->nItems, 1);
    // The 600 characters are cut to 255.
    EXPECT_EQ(std::strlen(box_->atItem[0].zText), 255u);
}

}  // namespace
