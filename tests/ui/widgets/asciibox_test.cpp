// ASCII box: wrapping in place with the menu font, loading a file, scrolling
// by the bar over empty lines, reloading on a language change, a one-line
// text and files the box refuses.
#include "ui/widgets/asciibox.h"

#include <string>
#include <vector>

#include "ui/menu/menumanager.h"
#include "ui/widgets/slidebar.h"
#include "widget_fixture.h"

namespace {

class AsciiBoxTest : public widgettest::WidgetFixture {
protected:
    // Writes the text into text.txt before building task 902, so a file argument other than
    // "text.txt" makes the box open a file that was never written. The width is the box's wrap
    // width in pixels, and 100 is its height.
    AsciiBox* Make(const std::string& text, int32_t width = 300, const char* file = "text.txt") {
        vaq2test::WriteFile(dir_.file("text.txt"), text);
        Build(std::string("Task_New(902, \"AsciiBox\", \"\", \"menufont.fnt\", \"") + file + "\", " +
              std::to_string(width) + ", 100)");
        box_ = reinterpret_cast<AsciiBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        return box_;
    }
    // Measures a string in the same menu font the box uses, so the wrap cases follow the font and
    // not fixed pixel counts; the Text is deleted before returning.
    int32_t Width(const char* s) {
        Text* t = Text_New(MenuManager_GetFont(&manager_->tQTask, "menufont.fnt"), 0, 0, s);
        const int32_t w = Text_GetWidth(t);
        Text_Delete(t);
        return w;
    }
    // The lines of the wrapped text.
    static std::vector<std::string> Lines(const char* first, int32_t count) {
        std::vector<std::string> lines;
        // Steps over each NUL-terminated piece in turn; count must not exceed the pieces in the
        // buffer, or the walk reads past them.
        for (int32_t i = 0; i < count; ++i, first += std::strlen(first) + 1) lines.push_back(first);
        return lines;
    }
    void ScrollTo(int32_t line) {
        Draw(Task(902));  // the bar takes the line count
        // The bar's value is taken as the wanted top line, and the Run lets the box read it and
        // move pTopLine.
        SlideBar_SetIntValue(box_->ptSlideBar, line);
        Run(Task(902));
    }
    AsciiBox* box_ = nullptr;
};

TEST_F(AsciiBoxTest, FormatTextWrapsInPlace) {
    Make("");
    ASSERT_NE(box_->ptText, nullptr);
    // With the wrap width of "000 111", the text "000 111 222" must break before "222"; the assert
    // checks that the font really makes the longer text wider.
    const int32_t two = Width("000 111");
    ASSERT_GT(Width("000 111 222"), two);
    struct Case {
        const char* zText;
        int32_t nWidth;
        std::vector<std::string> azLines;
    };
    const Case cases[] = {
        {"000 111 222", two, {"000 111", "222"}},  // the last word does not fit
        {"0000000000", Width("000"), {"0000000000"}},  // too wide, whole
        {"aa\nbb", 1000, {"aa", "bb"}},  // no final line feed
        {"aa\nbb\n", 1000, {"aa", "bb"}},
        {"aa\n\nbb", 1000, {"aa", "", "bb"}},
        {"", 1000, {}},
    };
    for (const Case& c : cases) {
        std::string buffer = c.zText;
        // The added NUL puts the last line's terminator inside the buffer handed to the box.
        buffer.push_back('\0');
        const int32_t n = AsciiBox_FormatText(box_->ptText, box_->ptFont, buffer.data(), c.nWidth);
        EXPECT_EQ(Lines(buffer.data(), n), c.azLines) << c.zText;
    }
}

TEST_F(AsciiBoxTest, ScrollingWalksTheLineStartsBothWays) {
    Make("l0\nl1\n\nl3\nl4");
    ASSERT_EQ(box_->nLineCount, 5);
    struct Step {
        int32_t nTarget;
        const char* zLine;
    };
    const Step steps[] = {{3, "l3"}, {1, "l1"}, {2, ""}, {4, "l4"}, {0, "l0"}};
    for (const Step& s : steps) {
        ScrollTo(s.nTarget);
        EXPECT_EQ(box_->nTopLine, s.nTarget);
        EXPECT_STREQ(box_->pTopLine, s.zLine) << s.nTarget;
    }
}

TEST_F(AsciiBoxTest, ALanguageChangeReloadsAndReturnsToTheFirstLine) {
    Make("a\nb\nc");
    ScrollTo(2);
    ASSERT_EQ(box_->nTopLine, 2);
    vaq2test::WriteFile(dir_.file("text.txt"), "x\ny");
    QTask_TriggerQTaskEventNoContext(Task(902), MenuWindow_GetChangeLanguageEvent());
    EXPECT_EQ(box_->nLineCount, 2);
    EXPECT_EQ(box_->nTopLine, 0);
    EXPECT_STREQ(box_->pTopLine, "x");
}

TEST_F(AsciiBoxTest, AOneLineTextScrollsNowhere) {
    Make("only line");
    ASSERT_EQ(box_->nLineCount, 1);
    ScrollTo(3);
    EXPECT_EQ(box_->nTopLine, 0);
    EXPECT_STREQ(box_->pTopLine, "only line");
    // The bar value is checked too, so the box must hold the bar at 0 and not only its own top
    // line.
    EXPECT_EQ(SlideBar_GetIntValue(box_->ptSlideBar), 0);
    // A bar value past the text is held to the last line.
    Make("a\nb");
    ScrollTo(1);
    reinterpret_cast<SlideBar*>(box_->ptSlideBar)->nOptions = 10;
    SlideBar_SetIntValue(box_->ptSlideBar, 9);
    Run(Task(902));
    EXPECT_EQ(box_->nTopLine, 1);
    EXPECT_STREQ(box_->pTopLine, "b");
}

TEST_F(AsciiBoxTest, AnOversizedMissingOrEmptyFileShowsNothing) {
    struct Case {
        std::string zText;
        const char* zFile;
    };
    // 2 << 20 is 2097152 bytes of 'a'; that file, the missing one and the empty one must each
    // leave zero lines.
    const Case cases[] = {{std::string(2 << 20, 'a'), "text.txt"}, {"a", "absent.txt"}, {"", "text.txt"}};
    for (const Case& c : cases) {
        Make(c.zText, 300, c.zFile);
        EXPECT_EQ(box_->nLineCount, 0) << c.zFile;
        // Scrolling and drawing a box with no lines must leave the top line at 0.
        ScrollTo(2);
        EXPECT_EQ(box_->nTopLine, 0);
        Draw(Task(902));
        // Deletes task 902 so the next case builds a fresh box.
        QTask_DeleteChildren(holder_);
    }
}

}  // namespace
