// Text box: keyed texts collected by script, the active key, cut texts, and
// the word wrapping with a font of known metrics.
#include "ui/widgets/textbox.h"

#include <string>
#include <vector>

#include "widget_fixture.h"

namespace {

using widgettest::gValue;

// Every byte 8 pixels wide; a line 10 pixels high, an empty one 0.
int32_t Width8(const void*, const char* s) { return 8 * static_cast<int32_t>(std::string(s).size()); }
int32_t Height10(const void*, const char* s) { return s[0] ? 10 : 0; }
const TextBoxMeasure kFont = {Width8, Height10, nullptr};

struct Placed {
    std::string zWord;
    int32_t nX, nY;
    bool operator==(const Placed& o) const { return zWord == o.zWord && nX == o.nX && nY == o.nY; }
};
void Collect(void* user, const char* word, int32_t x, int32_t y) {
    static_cast<std::vector<Placed>*>(user)->push_back({word, x, y});
}
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{\"" << p.zWord << "\" " << p.nX << "," << p.nY << "}";
}

TEST(TextBoxWrap, WordsFlowAndWrapAsMeasured) {
    struct Case {
        const char* zText;
        int32_t nWidth;
        std::vector<Placed> atWords;
        int32_t nBottom;
    };
    const Case cases[] = {
        // the last word does not fit the 2 pixels left
        {"aa bb cc", 50, {{"aa ", 100, 200}, {"bb ", 124, 200}, {"cc", 100, 210}}, 220},
        // two blanks: a blank-wide gap
        {"aa  bb", 100, {{"aa ", 100, 200}, {" ", 124, 200}, {"bb", 132, 200}}, 210},
        // a word wider than the box: a line of its own, past the right edge
        {"a wwwwwwwwwwww b", 40, {{"a ", 100, 200}, {"wwwwwwwwwwww ", 100, 210}, {"b", 100, 220}}, 230},
        {"", 40, {}, 200},
    };
    for (const Case& c : cases) {
        std::vector<Placed> words;
        EXPECT_EQ(TextBox_Wrap(100, 200, c.nWidth, c.zText, kFont, Collect, &words), c.nBottom) << c.zText;
        EXPECT_EQ(words, c.atWords) << c.zText;
    }
}

TEST(TextBoxWrap, ALongDescriptionRunsPastTheBottom) {
    std::string text;
    for (int32_t i = 0; i < 30; ++i) text += "word ";
    std::vector<Placed> words;
    const int32_t bottom = TextBox_Wrap(0, 0, 48, text.c_str(), kFont, Collect, &words);
    ASSERT_EQ(words.size(), 30u);
    EXPECT_EQ(words.back().nY, 290);  // one word a line, none dropped
    EXPECT_EQ(bottom, 300);
}

TEST(TextBoxWrap, AWordOverTheBufferIsSplit) {
    const std::string text(300, 'x');
    std::vector<Placed> words;
    TextBox_Wrap(0, 0, 10000, text.c_str(), kFont, Collect, &words);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].zWord.size(), 255u);
    EXPECT_EQ(words[1].zWord.size(), 45u);
    EXPECT_EQ(words[1].nX, 255 * 8);
}

// TestTexts_Add(set): set 0 adds keys 1 and 2, set 1 a 300-byte text under
// key 3 and a second text under key 1; set 2 adds 40 keys.
ScriptValue AddTexts(ScriptContext, ScriptArgs* args) {
    switch (Script_EvalArgInt(args, 0)) {
    case 0:
        TextBox_AddItem("text_one", 1);
        TextBox_AddItem("text_two", 2);
        break;
    case 1:
        TextBox_AddItem(std::string(300, 'y').c_str(), 3);
        TextBox_AddItem("text_other", 1);
        break;
    default:
        for (int32_t k = 0; k < 40; ++k) TextBox_AddItem("many", 100 + k);
        break;
    }
    return ScriptValue_Int(1);
}

class TextBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        Script_RegisterIntFunction("TestTexts_Add", AddTexts, 0, 1);
    }
    void TearDown() override {
        Script_RemoveSymbol("TestTexts_Add");
        WidgetFixture::TearDown();
    }
    TextBox* Make(const char* collect) {
        Build(std::string("Task_New(902, \"TextBox\", \"\", \"font4.fnt\", 128, 64, \"") + collect +
              "\", \"TestWidgets_Value()\")");
        box_ = reinterpret_cast<TextBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        InitData(Task(902));
        return box_;
    }
    TextBox* box_ = nullptr;
};

TEST_F(TextBoxTest, AKeyNoEntryHasKeepsThePreviousText) {
    Make("TestTexts_Add(0)");
    ASSERT_EQ(box_->nEntryCount, 2);
    ASSERT_NE(box_->atEntry[1].zShown, nullptr);
    const double keys[] = {2, 9, 1, 9};
    const int32_t shown[] = {1, 1, 0, 0};
    for (int32_t i = 0; i < 4; ++i) {
        gValue = keys[i];
        Run(Task(902));
        EXPECT_EQ(box_->nActiveIndex, shown[i]) << keys[i];
    }
    Draw(Task(902));
}

TEST_F(TextBoxTest, CollectingAgainAddsNewKeysCutToTheirRoom) {
    gValue = 0;
    Make("TestTexts_Add(TestWidgets_Value())");
    gValue = 1;
    InitData(Task(902));
    ASSERT_EQ(box_->nEntryCount, 3);
    EXPECT_STREQ(box_->atEntry[0].zText, "text_one");  // the first text of key 1 stays
    EXPECT_EQ(std::string(box_->atEntry[2].zText), std::string(255, 'y'));
    EXPECT_EQ(box_->atEntry[2].nKey, 3);
}

TEST_F(TextBoxTest, FillsOutsideACollectAndPastAFullSetAreRefused) {
    Make("TestTexts_Add(2)");
    EXPECT_EQ(box_->nEntryCount, TEXTBOX_MAX_ENTRIES);
    TextBox_AddItem("stray", 7);
    EXPECT_EQ(box_->nEntryCount, TEXTBOX_MAX_ENTRIES);
    EXPECT_EQ(box_->atEntry[TEXTBOX_MAX_ENTRIES - 1].nKey, 100 + TEXTBOX_MAX_ENTRIES - 1);
}

}  // namespace
