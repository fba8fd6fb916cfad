// Typewriter box: the credits table's layout, the typing and page timing on a
// small table, the page fade and the line placement.
#include "ui/widgets/typewriterbox.h"

#include <cstring>
#include <string>

#include "ui/menu/menutext.h"
#include "widget_fixture.h"

namespace {

// Walks the built-in credits table. Each end-of-page row is a blank marker and must be followed by
// a page start; after the last row, the check wraps to row 0. Every other row has no delay and x
// 0.
TEST(TypeWriterBoxTable, TheCreditsHaveTheirPagesAndCounts) {
    int32_t pages = 0, ends = 0, headings = 0, names = 0, titles = 0, longest = 0;
    for (int32_t i = 0; i < TYPEWRITERBOX_LINES; ++i) {
        const TypeWriterBoxLine& l = TypeWriterBox_atLines[i];
        SCOPED_TRACE(i);
        longest = std::max(longest, static_cast<int32_t>(std::strlen(l.zText)));
        if (l.nDelay == TYPEWRITERBOX_END_OF_PAGE) {
            ++ends;
            EXPECT_EQ(l.nX, -100);
            EXPECT_EQ(l.nY, TYPEWRITERBOX_HIDDEN);
            EXPECT_EQ(l.nColour, 2);
            EXPECT_EQ(l.nFont, 2);
            EXPECT_STREQ(l.zText, "");
            // i + 1 is used unless it is past the end, in which case 0 is used, so this only
            // guards the wrap that the next line does with the modulo.
            ASSERT_LT(i + 1 < TYPEWRITERBOX_LINES ? i + 1 : 0, TYPEWRITERBOX_LINES);
            EXPECT_TRUE(TypeWriterBox_atLines[(i + 1) % TYPEWRITERBOX_LINES].isPageStart);
            continue;
        }
        EXPECT_EQ(l.nDelay, 0);
        EXPECT_EQ(l.nX, 0);
        if (l.isPageStart) {
            ++pages;
            EXPECT_EQ(l.nY, 4);
        } else {
            // This relies on row 0 being a page start, since only non-start rows look back one
            // row. Lines within a page are 20, 24 or 30 pixels apart.
            const int32_t step = l.nY - TypeWriterBox_atLines[i - 1].nY;
            EXPECT_TRUE(step == 20 || step == 24 || step == 30) << step;
        }
        // Rows fall into three kinds: font 3 is a localised heading in colour 3, colour 2 is a
        // name in font 2 that is not localised, and anything else must be a colour-1 title that
        // starts a page.
        if (l.nFont == 3) {
            ++headings;
            EXPECT_EQ(l.nColour, 3);
            EXPECT_TRUE(l.isLocalised);
        } else if (l.nColour == 2) {
            ++names;
            EXPECT_EQ(l.nFont, 2);
            EXPECT_FALSE(l.isLocalised);
        } else {
            ++titles;
            EXPECT_EQ(l.nColour, 1);
            EXPECT_TRUE(l.isPageStart);
        }
    }
    // The 12 pages match the 12 end markers. The table has 29 + 71 + 5 = 105 text rows, and no
    // text is longer than 29 characters.
    EXPECT_EQ(pages, 12);
    EXPECT_EQ(ends, 12);
    EXPECT_EQ(headings, 29);
    EXPECT_EQ(names, 71);
    EXPECT_EQ(titles, 5);
    EXPECT_EQ(longest, 29);
}

// TypeWriterBox_PlaceX(placement, box width, text width) gives the text's left x.
TEST(TypeWriterBoxPlacement, LinesSitByTheirPlacement) {
    struct Case {
        int32_t nPlacement, nLeft;
    };
    // A 50-pixel text in a 200-pixel box.
    const Case cases[] = {{0, 75}, {10, 18}, {-20, 122}};
    // Placement 0 centres the text: (200 - 50) / 2 = 75.
    for (const Case& c : cases) EXPECT_EQ(TypeWriterBox_PlaceX(c.nPlacement, 200, 50), c.nLeft) << c.nPlacement;
    EXPECT_EQ(200 - (TypeWriterBox_PlaceX(-20, 200, 50) + 50), 28);  // ends 28 pixels left of the right edge
    // (50 - 51) / 2 = -0.5 becomes -1, so the halving rounds towards minus infinity, not towards
    // zero.
    EXPECT_EQ(TypeWriterBox_PlaceX(0, 50, 51), -1);  // wider than the box: the shift rounds down
}

// While fading, a countdown of 32 or more keeps the full colour. From 31 down to 16, the colour
// moves towards 128 by (countdown - 16) / 16, so 24 gives 0.5. From 16 down, the colour is 128 and
// the alpha is scaled by countdown / 16, so 15 gives 15/16 and 0 gives nothing. When not fading,
// the countdown is ignored.
TEST(TypeWriterBoxShade, APageBlendsToNeutralThenFadesOut) {
    const MenuTextColour& c = MenuText_atTextColour[3];
    struct Case {
        int32_t isFading, nCountdown;
        float fBlend, fAlpha;  // the colour's share, the alpha's share
    };
    const Case cases[] = {{0, 5, 1.0f, 1.0f},  {1, 200, 1.0f, 1.0f}, {1, 32, 1.0f, 1.0f}, {1, 31, 15.0f / 16, 1.0f},
                          {1, 24, 0.5f, 1.0f}, {1, 16, 0.0f, 1.0f},  {1, 15, 0.0f, 15.0f / 16}, {1, 0, 0.0f, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nCountdown);
        float out[4];
        // Colour index 3 with a base alpha of 0.8. Only red, blue and alpha are checked.
        TypeWriterBox_Shade(3, 0.8f, k.isFading, k.nCountdown, out);
        EXPECT_FLOAT_EQ(out[0], (c.fRed - 128.0f) * k.fBlend + 128.0f);
        EXPECT_FLOAT_EQ(out[2], (c.fBlue - 128.0f) * k.fBlend + 128.0f);
        EXPECT_FLOAT_EQ(out[3], 0.8f * k.fAlpha);
    }
}

// Builds a TypeWriterBox of 200 by 300 pixels and swaps its credits for the six rows of lines_
// before InitData, so the timing tests run on two short pages.
class TypeWriterBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        Build("Task_New(902, \"TypeWriterBox\", \"\", 200, 300)");
        box_ = reinterpret_cast<TypeWriterBox*>(Task(902));
        ASSERT_NE(box_, nullptr);
        // The box starts out on the built-in table; the pointer check confirms which table is
        // being replaced.
        ASSERT_EQ(box_->ptLines, TypeWriterBox_atLines);
        box_->ptLines = lines_;
        // The count must match lines_, because the box wraps back to row 0 after row nLineCount -
        // 1.
        box_->nLineCount = 6;
        InitData(Task(902));
    }
    void Ticks(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Run(Task(902));
    }
    // Two pages: "ab", an empty line and "c"; then "d".
    TypeWriterBoxLine lines_[6] = {
        {0, 4, 1, 2, 0, 1, 0, "ab", "ab"}, {0, 24, 2, 2, 0, 0, 0, "", ""},  {0, 44, 2, 2, 0, 0, 0, "c", "c"},
        {-100, -1, 2, 2, -1, 0, 0, "", ""}, {0, 4, 2, 2, 0, 1, 0, "d", "d"}, {-100, -1, 2, 2, -1, 0, 0, "", ""}};
    TypeWriterBox* box_ = nullptr;
};

// Trace: 16 ticks of start delay, then one character every 4 ticks, so "a" comes on tick 17 and
// "b" on tick 21. The line counts as done on tick 25, which moves to the empty line. That line's
// first step on tick 29 finds it complete and moves on to "c" with nothing typed; nTicks counts
// all 29 runs.
TEST_F(TypeWriterBoxTest, CharactersComeEveryFourTicksAndAnEmptyLineAdvancesAtOnce) {
    Ticks(16);  // the start delay
    EXPECT_EQ(box_->nTyped, 0);
    Ticks(1);
    EXPECT_EQ(box_->nTyped, 1);
    Ticks(3);
    EXPECT_EQ(box_->nTyped, 1);
    Ticks(1);
    EXPECT_EQ(box_->nTyped, 2);
    Ticks(4);  // "ab" done: the empty line
    EXPECT_EQ(box_->nCurrentLine, 1);
    Ticks(4);  // its first step finds it complete
    EXPECT_EQ(box_->nCurrentLine, 2);
    EXPECT_EQ(box_->nTyped, 0);
    EXPECT_EQ(box_->nTicks, 29);
}

TEST_F(TypeWriterBoxTest, AnEndOfPageHoldsAndFadesThenThePagesCycle) {
    // 16 ticks of delay, then 4 steps of 4 ticks ("a", "b", "ab" done, the empty line), plus 1
    // tick, which types "c" on tick 33.
    Ticks(16 + 4 * 4 + 1);  // "ab", the empty line, "c"
    ASSERT_EQ(box_->nCurrentLine, 2);
    ASSERT_EQ(box_->nTyped, 1);
    // Four ticks after "c", the end-of-page row is reached. Fading starts with a countdown of 253
    // and the row holds until the countdown has run out and one more tick has passed.
    Ticks(4);
    EXPECT_EQ(box_->nCurrentLine, 3);
    EXPECT_EQ(box_->isPageFading, 1);
    EXPECT_EQ(box_->nCountdown, 253);
    Ticks(253);
    EXPECT_EQ(box_->nCurrentLine, 3);  // held
    EXPECT_EQ(box_->nCountdown, 0);
    Ticks(1);  // 254 ticks after the page ended: the next page
    EXPECT_EQ(box_->nCurrentLine, 4);
    EXPECT_EQ(box_->nPageStart, 4);
    EXPECT_EQ(box_->isPageFading, 0);
    Draw(Task(902));
    // "d" takes 4 ticks and its end row 4 more, then the 254-tick hold. Row 5 is the last row, so
    // the box wraps to row 0 and page start 0.
    Ticks(4 + 4 + 254);  // "d", its end, the hold: the first page again
    EXPECT_EQ(box_->nCurrentLine, 0);
    EXPECT_EQ(box_->nPageStart, 0);
    EXPECT_EQ(box_->nTyped, 0);
    Draw(Task(902));
}

// InitData at any point restarts everything: row 0, page 0, the 16-tick start delay and a tick
// count of 0.
TEST_F(TypeWriterBoxTest, ADataEventStartsTheCreditsOver) {
    Ticks(100);
    InitData(Task(902));
    EXPECT_EQ(box_->nCurrentLine, 0);
    EXPECT_EQ(box_->nPageStart, 0);
    EXPECT_EQ(box_->nCountdown, 16);
    EXPECT_EQ(box_->nTicks, 0);
}

}  // namespace
