// The text window: printing into its tile map, the cursor, wrapping and
// scrolling, formatting, and what it draws.
#include "presentation/textwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "mkdata/spritewriter.h"
#include "presentation/fontmanager.h"
#include "presentation/qtilemap.h"
#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"
#include "presentation/rendermode.h"

namespace {

// Counts strip requests. CountStrip is written straight into the active mode's slot, and TearDown
// sets that slot back to null.
int32_t g_strips = 0;
void* CountStrip(void*) {
    ++g_strips;
    return nullptr;
}

// Glyphs A, B and C, one pixel wide.
constexpr char kFont[] = "height 1\nspace 1\nchar A\n#\nchar B\n#\nchar C\n#\n";

class TextWindowTest : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        FontManager_Open();
        g_strips = 0;
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = CountStrip;
        std::vector<uint8_t> image;
        // The font is built from its text form, written to the fixture's directory and then
        // loaded, so glyph numbers come from the real loader.
        ASSERT_EQ(MkFont_FromText(kFont, &image), "");
        vaq2test::WriteFile(dir_.file("t.fnt"), std::string(image.begin(), image.end()));
        font_ = Font_Load("t.fnt");
        ASSERT_NE(font_, nullptr);
        a_ = Font_FindCharacter(font_, 'A');
        b_ = Font_FindCharacter(font_, 'B');
        c_ = Font_FindCharacter(font_, 'C');
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = nullptr;
        Font_Delete(font_);
        FontManager_Close();
        FileRenderLayer::TearDown();
    }
    // A cell holding 0 is empty, as after Clear or scrolling.
    static int32_t Cell(const TextWindow* w, int32_t column, int32_t row) {
        return QTilemap_GetTile(w->ptTilemap, column, row);
    }
    QSprite* font_ = nullptr;
    int32_t a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(TextWindowTest, NewlineOnTheLastRowScrollsAndKeepsTheCursorThere) {
    TextWindow* w = TextWindow_New(font_, 4, 2);
    // The second newline arrives on the last row of the two, so the grid scrolls up one row
    // instead of moving the cursor down.
    TextWindow_PrintText(w, "A\nB\n");
    // "A" went up off the grid; "B" is on row 0 and the cursor on the last row.
    EXPECT_EQ(Cell(w, 0, 0), b_);
    EXPECT_EQ(Cell(w, 0, 1), 0);
    EXPECT_EQ(w->nCursorX, 0);
    EXPECT_EQ(w->nCursorY, 1);
    TextWindow_PrintText(w, "C");
    EXPECT_EQ(Cell(w, 0, 1), c_);
    EXPECT_EQ(w->nCursorX, 1);
    EXPECT_EQ(w->nCursorY, 1);
    TextWindow_Delete(w);
}

TEST_F(TextWindowTest, CursorMovesByBytesAndWrapsAtTheWidth) {
    struct Case {
        const char* text;
        int32_t x, y;
    };
    // The cursor counts bytes, so the two-byte UTF-8 "é" moves it by 2. Printing the third
    // character in a width of 3 wraps straight to column 0 of row 1.
    for (const Case c : {Case{"", 0, 0}, Case{"AB", 2, 0}, Case{"\xC3\xA9", 2, 0}, Case{"ABC", 0, 1},
                         Case{"AB\n", 0, 1}}) {
        TextWindow* w = TextWindow_New(font_, 3, 4);
        TextWindow_PrintText(w, c.text);
        EXPECT_EQ(w->nCursorX, c.x) << c.text;
        EXPECT_EQ(w->nCursorY, c.y) << c.text;
        TextWindow_Delete(w);
    }
}

TEST_F(TextWindowTest, NothingIsWrittenPastTheRowsLastCell) {
    TextWindow* w = TextWindow_New(font_, 3, 2);
    TextWindow_SetCursor(w, 2, 0);
    // Only the A fits in the last cell; B and C are not carried on to row 1.
    TextWindow_PrintText(w, "ABC");
    EXPECT_EQ(Cell(w, 2, 0), a_);
    EXPECT_EQ(Cell(w, 0, 1), 0);
    EXPECT_EQ(Cell(w, 1, 1), 0);
    // A cursor placed outside the grid writes nothing at all.
    TextWindow_SetCursor(w, 0, 7);
    TextWindow_PrintText(w, "B");
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t col = 0; col < 3; ++col) EXPECT_NE(Cell(w, col, r), b_);
    TextWindow_Delete(w);
}

TEST_F(TextWindowTest, FormatsLongTextsWithoutOverrunning) {
    TextWindow* w = TextWindow_New(font_, 40, 30);
    const std::string lots(2000, 'A');
    // Worked value: the cursor lands at row 12, column 35, which is 12 · 40 + 35 = 515 characters.
    // Fewer than the 2001 asked for reach the window.
    TextWindow_printf(w, "%s%d", lots.c_str(), 5);
    // 515 characters reach the window: 12 full rows of 40 and 35 more.
    EXPECT_EQ(w->nCursorY, 12);
    EXPECT_EQ(w->nCursorX, 35);
    TextWindow_Delete(w);
}

TEST_F(TextWindowTest, ClearEmptiesTheGridAndHomesTheCursor) {
    TextWindow* w = TextWindow_New(font_, 3, 2);
    TextWindow_PrintText(w, "AB\nC");
    TextWindow_Clear(w);
    EXPECT_EQ(Cell(w, 0, 0), 0);
    EXPECT_EQ(Cell(w, 0, 1), 0);
    EXPECT_EQ(w->nCursorX, 0);
    EXPECT_EQ(w->nCursorY, 0);
    TextWindow_Delete(w);
}

TEST_F(TextWindowTest, OnlyAShownWindowWithAFontRegisters) {
    TextWindow* w = TextWindow_New(font_, 3, 2);
    TextWindow_PrintText(w, "AB");
    // Before Show the window registers nothing.
    TextWindow_Register(w);
    EXPECT_EQ(g_strips, 0);
    TextWindow_Show(w, 1);
    TextWindow_Register(w);
    EXPECT_GT(g_strips, 0);
    TextWindow_Delete(w);

    g_strips = 0;
    // Without a font no tilemap is made, and printing leaves the cursor at 0.
    TextWindow* bare = TextWindow_New(nullptr, 3, 2);
    EXPECT_EQ(bare->ptTilemap, nullptr);
    TextWindow_Show(bare, 1);
    TextWindow_PrintText(bare, "AB");
    TextWindow_Register(bare);
    EXPECT_EQ(g_strips, 0);
    EXPECT_EQ(bare->nCursorX, 0);
    TextWindow_Delete(bare);
}

}  // namespace
