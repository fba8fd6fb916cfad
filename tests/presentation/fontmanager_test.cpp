// Sprite drawing requests, the font registry, font measures, static tile maps
// and texts: what reaches the render mode's strip slot and what the layout
// keeps.
#include "presentation/fontmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "mkdata/spritewriter.h"
#include "presentation/display.h"
#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"
#include "presentation/rendermode.h"

namespace {

// A copy of one registered strip. It holds its vertices together with the texture and palette that
// were active when the strip was sent.
struct Strip {
    int32_t isLineStrip;
    int32_t nFlags;
    int32_t nList;
    std::vector<QVertex> atVertices;
    const Texture* ptTexture;
    const Palette* ptPalette;
};
// Filled by RecordStrip. SetUp clears it, and so does each test that checks a fresh batch.
std::vector<Strip> g_strips;

// Installed in the active render mode's strip slot, so every strip the sprite and text code sends
// lands in g_strips instead of being drawn.
void* RecordStrip(void* argument) {
    const auto* s = static_cast<const QVertexStrip*>(argument);
    g_strips.push_back(Strip{s->isLineStrip, s->nRenderFlags, s->nList,
                             std::vector<QVertex>(s->ptVertices, s->ptVertices + s->nVertices),
                             QVertex_ptActiveTexture, QVertex_ptActivePalette});
    return nullptr;
}

// Glyphs for 32 (space, 2 wide), A (3 wide) and B (1 wide), 2 rows; the
// space width is 4.
constexpr char kFont[] = "height 2\nspace 4\nchar 32\n..\n..\nchar A\n###\n#.#\nchar B\n#\n#\n";

// SetUp opens the font manager, installs RecordStrip and writes f.fnt into the fixture's
// directory. TearDown empties the slot before closing the manager, so nothing sent later reaches
// g_strips.
class Fonts : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        FontManager_Open();
        g_strips.clear();
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = RecordStrip;
        WriteFont("f.fnt", kFont);
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = nullptr;
        FontManager_Close();
        FileRenderLayer::TearDown();
    }
    // Builds the binary font with MkFont_FromText, where an empty string means success, then
    // writes it under the given name. A failed ASSERT returns only from this helper.
    void WriteFont(const std::string& name, const char* glyphs) {
        std::vector<uint8_t> image;
        ASSERT_EQ(MkFont_FromText(glyphs, &image), "");
        vaq2test::WriteFile(dir_.file(name), std::string(image.begin(), image.end()));
    }
    // Returns -1 when no entry has the name, so a test can tell a missing entry from one whose
    // count has dropped.
    static int32_t RefCount(const char* name) {
        const FontEntry* e = FontManager_FindFontByName(name);
        return e ? e->nRefCount : -1;
    }
};

// ---- Sprite requests ----

TEST_F(Fonts, BoxesScaleColoursAndKeepGeometry) {
    struct Case {
        float colour;
        float expected;
    };
    // Colours are divided by 128: 128 gives 1.0, 0 gives 0, and 255 gives 255 / 128 = 1.9921875,
    // so values above 128 brighten.
    for (const Case c : {Case{128.0f, 1.0f}, Case{0.0f, 0.0f}, Case{255.0f, 1.9921875f}}) {
        g_strips.clear();
        // Position (5, 6), size 0 x 0, flags 0x20 and list 3. The strip has two corner vertices,
        // with alpha and depth of 1 and no texture.
        QSprite_RegisterBlank(5.0f, 6.0f, 0.0f, 0.0f, c.colour, c.colour, c.colour, 0x20u, 3);
        ASSERT_EQ(g_strips.size(), 1u);
        const Strip& s = g_strips[0];
        ASSERT_EQ(s.atVertices.size(), 2u);
        EXPECT_FLOAT_EQ(s.atVertices[0].fRed, c.expected);
        EXPECT_FLOAT_EQ(s.atVertices[1].fBlue, c.expected);
        // A box of no size still goes out, its corners on one point.
        EXPECT_FLOAT_EQ(s.atVertices[1].fX, 5.0f);
        EXPECT_FLOAT_EQ(s.atVertices[1].fY, 6.0f);
        EXPECT_FLOAT_EQ(s.atVertices[0].fAlpha, 1.0f);
        EXPECT_FLOAT_EQ(s.atVertices[0].fZ, 1.0f);
        EXPECT_EQ(s.nFlags, 0x20);
        EXPECT_EQ(s.nList, 3);
        EXPECT_EQ(s.ptTexture, nullptr);
    }
    g_strips.clear();
    // Each of the four corners takes its own colour and alpha. Corner 3 is bottom-right at (1 +
    // 10, 2 + 20) = (11, 22) with U 1. It takes blue 128 / 128 = 1 and alpha 0.4, and corner 1 is
    // top-right at U 1, V 0.
    const QSpriteRGB colours[4] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {0, 0, 128}};
    const float alphas[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    QSprite_RegisterBlank4RGBAZ(1.0f, 2.0f, 10.0f, 20.0f, colours, alphas, 0.5f, 0, -1);
    ASSERT_EQ(g_strips[0].atVertices.size(), 4u);
    const QVertex& br = g_strips[0].atVertices[3];
    EXPECT_FLOAT_EQ(br.fX, 11.0f);
    EXPECT_FLOAT_EQ(br.fY, 22.0f);
    EXPECT_FLOAT_EQ(br.fU, 1.0f);
    EXPECT_FLOAT_EQ(br.fBlue, 1.0f);
    EXPECT_FLOAT_EQ(br.fAlpha, 0.4f);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[1].fU, 1.0f);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[1].fV, 0.0f);
}

TEST_F(Fonts, FramesArePlacedByTheirOffsetsWithTheirTextureAndPalette) {
    std::vector<uint8_t> image;
    // The frame's three rows of two entries make it 2 wide and 3 high. It is placed 3 right of and
    // 2 above the requested point.
    ASSERT_EQ(MkSprite_FromText("palette 0 0xFFFFFF\nframe 4 3 -2\nrow 1 0\nrow 0 1\nrow 1 1\n", &image), "");
    vaq2test::WriteFile(dir_.file("s.spr"), std::string(image.begin(), image.end()));
    QSprite sprite{};
    ASSERT_TRUE(QSprite_Load(&sprite, "s.spr"));
    // At (10, 10) the frame spans (13, 8) to (13 + 2, 8 + 3) = (15, 11), with the given alpha 0.5
    // and depth 2.
    QSprite_RegisterAZ(&sprite, 10.0f, 10.0f, 128, 128, 128, 0.5f, 2.0f, 0, 0x40000u, 1);
    // Frame 1 does not exist, so this call sends no strip, which the size check of 1 confirms.
    QSprite_RegisterAZ(&sprite, 10.0f, 10.0f, 128, 128, 128, 0.5f, 2.0f, 1, 0, 1);  // no such frame
    ASSERT_EQ(g_strips.size(), 1u);
    const Strip& s = g_strips[0];
    EXPECT_FLOAT_EQ(s.atVertices[0].fX, 13.0f);
    EXPECT_FLOAT_EQ(s.atVertices[0].fY, 8.0f);
    EXPECT_FLOAT_EQ(s.atVertices[1].fX, 15.0f);
    EXPECT_FLOAT_EQ(s.atVertices[1].fY, 11.0f);
    EXPECT_FLOAT_EQ(s.atVertices[1].fU, 1.0f);
    EXPECT_FLOAT_EQ(s.atVertices[0].fAlpha, 0.5f);
    EXPECT_FLOAT_EQ(s.atVertices[0].fZ, 2.0f);
    EXPECT_EQ(s.ptTexture, &sprite.ptTextures[0]);
    EXPECT_EQ(s.ptPalette, sprite.ptPalette);
    EXPECT_NE(s.ptPalette, nullptr);
    // Four corners take only the frame's texture and coordinates.
    g_strips.clear();
    // The corners give the place only. The colour and alpha arguments do not show in the checks,
    // and corner 2 at (0, 8) takes U 0, V 1 from the frame.
    QSprite_Register4(&sprite, QSpriteCorners{0, 0, 8, 0, 0, 8, 8, 8}, 128, 128, 128, 0, 0, 0);
    ASSERT_EQ(g_strips[0].atVertices.size(), 4u);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[2].fY, 8.0f);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[2].fU, 0.0f);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[2].fV, 1.0f);
    QSprite_DeAlloc(&sprite);
}

TEST_F(Fonts, LinesAreStripsOrLengthenedQuads) {
    // Start (0, 0, 1) and end (10, 0, 1). This thin line goes out as a two-vertex line strip
    // shifted by half a pixel to (-0.5, -0.5)...(9.5, -0.5). Its end vertex takes the second
    // colour, 0.
    QSprite_RegisterLine(0, 0, 1, 10, 0, 1, 128, 128, 128, 0, 0, 0, 1.0f, 1.0f, 0, 0);
    // This call has 2.0 where the first has 1.0. It becomes a quad reaching 1 past each end and 1
    // to each side, so x runs -1..11 and y -1..1, and the end vertex keeps its depth of 2.
    QSprite_RegisterLine(0, 0, 1, 10, 0, 2, 128, 128, 128, 0, 0, 0, 1.0f, 2.0f, 0, 0);
    // A line of no length still draws: the same widening gives a 2 x 2 square around (5, 5).
    QSprite_RegisterLine(5, 5, 1, 5, 5, 1, 128, 128, 128, 0, 0, 0, 1.0f, 2.0f, 0, 0);
    ASSERT_EQ(g_strips.size(), 3u);
    const Strip& thin = g_strips[0];
    EXPECT_EQ(thin.isLineStrip, 1);
    ASSERT_EQ(thin.atVertices.size(), 2u);
    EXPECT_FLOAT_EQ(thin.atVertices[0].fX, -0.5f);
    EXPECT_FLOAT_EQ(thin.atVertices[0].fY, -0.5f);
    EXPECT_FLOAT_EQ(thin.atVertices[1].fX, 9.5f);
    EXPECT_FLOAT_EQ(thin.atVertices[1].fRed, 0.0f);
    struct Corner {
        float x, y;
    };
    const Corner wide[4] = {{-1, -1}, {-1, 1}, {11, -1}, {11, 1}};
    const Corner dot[4] = {{4, 4}, {4, 6}, {6, 4}, {6, 6}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_strips[1].isLineStrip, 0);
        EXPECT_FLOAT_EQ(g_strips[1].atVertices[i].fX, wide[i].x);
        EXPECT_FLOAT_EQ(g_strips[1].atVertices[i].fY, wide[i].y);
        EXPECT_FLOAT_EQ(g_strips[2].atVertices[i].fX, dot[i].x);
        EXPECT_FLOAT_EQ(g_strips[2].atVertices[i].fY, dot[i].y);
    }
    EXPECT_FLOAT_EQ(g_strips[1].atVertices[3].fZ, 2.0f);
    // A mesh of one point draws nothing; without an angle nothing turns.
    g_strips.clear();
    // Three points as x, y pairs: (0, 0), (1, 0) and (1, 1). A mesh draws one strip per pair of
    // neighbours and returns that count.
    const float points[6] = {0, 0, 1, 0, 1, 1};
    EXPECT_EQ(QSprite_RegisterLineMesh(points, 1, 0, 0, 1, 128, 128, 128, 1, 1, 0, 1, 1, 0, 0), 0);
    EXPECT_TRUE(g_strips.empty());
    EXPECT_EQ(QSprite_RegisterLineMesh(points, 3, 10, 20, 1, 128, 128, 128, 1, 1, 0, 2, 3, 0, 0), 2);
    ASSERT_EQ(g_strips.size(), 2u);
    // The last point (1, 1) lands at (10 + 1 * 2, 20 + 1 * 3) = (12, 23), less the half-pixel
    // shift of thin lines.
    EXPECT_FLOAT_EQ(g_strips[1].atVertices[1].fX, 12.0f - 0.5f);
    EXPECT_FLOAT_EQ(g_strips[1].atVertices[1].fY, 23.0f - 0.5f);
}

TEST(CircleSegments, PointCountsAndPoints) {
    EXPECT_EQ(QSprite_CalcCircleSegmentVertices(0.0f, 0.0f, 100.0f, 1.0f), 2);
    EXPECT_EQ(QSprite_CalcCircleSegmentVertices(1.0f, 0.0f, 100.0f, 1.0f), 2);  // end below start
    EXPECT_EQ(QSprite_CalcCircleSegmentVertices(0.0f, 1.0f, 100.0f, 1.0f), 6);  // trunc(5) + 1
    float points[6] = {9, 9, 9, 9, 9, 9};
    // With a count of 1 the buffer is left as it was.
    QSprite_CreateCircleSegment(points, 0.0f, 1.0f, 2.0f, 1);
    EXPECT_FLOAT_EQ(points[0], 9.0f);
    // Three points over 0..pi at radius 2 fill x, y pairs: (2, ·), (≈0, 2) and (-2, ·), so the
    // points run from angle 0 to pi inclusive.
    QSprite_CreateCircleSegment(points, 0.0f, REAL32_PI, 2.0f, 3);
    EXPECT_FLOAT_EQ(points[0], 2.0f);
    EXPECT_NEAR(points[2], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(points[3], 2.0f);
    EXPECT_NEAR(points[4], -2.0f, 1e-5f);
}

// ---- The registry ----

TEST_F(Fonts, LoadsShareOneEntryByNameInAnyCase) {
    // Names compare without regard to case. A second load shares the entry and raises its count to
    // 2.
    QSprite* first = Font_Load("f.fnt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Font_Load("F.FNT"), first);
    EXPECT_EQ(FontManager_EnumerateFonts(nullptr, nullptr), 1);
    EXPECT_EQ(RefCount("f.fnt"), 2);
    // Font_Delete returns the count left. The entry stays while that count is above 0, and it goes
    // at 0.
    EXPECT_EQ(Font_Delete(first), 1);
    EXPECT_NE(FontManager_FindFontBySprite(first), nullptr);
    EXPECT_EQ(Font_Delete(first), 0);
    EXPECT_EQ(FontManager_EnumerateFonts(nullptr, nullptr), 0);
    EXPECT_EQ(Font_Delete(first), 0);  // no entry holds it now
    // A missing font answers null each time and keeps its references.
    EXPECT_EQ(Font_Load("none.fnt"), nullptr);
    EXPECT_EQ(Font_Load("none.fnt"), nullptr);
    EXPECT_EQ(RefCount("none.fnt"), 2);
    WriteFont("none.fnt", kFont);
    EXPECT_NE(Font_Load("none.fnt"), nullptr);
    EXPECT_EQ(RefCount("none.fnt"), 3);
}

// Notes each entry's name with "+" when a sprite is loaded for it and "-" when not.
void NoteFont(const FontManagerItem* item, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(item->zName) + (item->ptSprite ? "+" : "-"));
}

TEST_F(Fonts, AModeChangeDropsTheSetsAndTheNextLoadReloads) {
    WriteFont("g.fnt", kFont);
    ASSERT_NE(Font_Load("f.fnt"), nullptr);
    ASSERT_NE(Font_Load("g.fnt"), nullptr);
    // A mode change frees every loaded set but keeps the entries, their order and their counts. A
    // later load reloads only the font it names.
    FontManager_ModeChangeCallback();
    std::vector<std::string> seen;
    EXPECT_EQ(FontManager_EnumerateFonts(NoteFont, &seen), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"f.fnt-", "g.fnt-"}));
    ASSERT_NE(Font_Load("g.fnt"), nullptr);
    EXPECT_EQ(RefCount("g.fnt"), 2);
    seen.clear();
    FontManager_EnumerateFonts(NoteFont, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"f.fnt-", "g.fnt+"}));
    // Removing the first keeps the order of the rest.
    EXPECT_EQ(FontManager_DeleteFontByName("F.fnt"), 0);
    seen.clear();
    FontManager_EnumerateFonts(NoteFont, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"g.fnt+"}));
}

// ---- Measures ----

TEST_F(Fonts, CharactersAreFoundAndStringsMeasured) {
    QSprite* font = Font_Load("f.fnt");
    ASSERT_NE(font, nullptr);
    struct Find {
        uint32_t code;
        int32_t frame;
    };
    // Frames follow the glyph table: 32 is 1, A 2, B 3.
    for (const Find f : {Find{32, 1}, Find{'A', 2}, Find{'B', 3}, Find{'C', 0}, Find{0x10041, 0}})
        EXPECT_EQ(Font_FindCharacter(font, f.code), f.frame) << f.code;
    struct Width {
        const char* text;
        int32_t width;
    };
    // Advances: space glyph 3, A 4, B 2; a missing character takes 4.
    for (const Width w : {Width{"", 0}, Width{"AB", 6}, Width{"CDE", 12}, Width{"AB A", 13}, Width{"AB A ", 16},
                          Width{"\xC3\xA9", 4}})
        EXPECT_EQ(Font_GetStringWidth(font, w.text), w.width) << w.text;
    EXPECT_EQ(Font_GetStringHeight(font, "x"), 2);
    // A set without a character table and no set at all.
    QSprite image{};
    // A set with no character table and a null set both answer 0, the same as a missing character.
    EXPECT_EQ(Font_FindCharacter(&image, 'A'), 0);
    EXPECT_EQ(Font_FindCharacter(nullptr, 'A'), 0);
    EXPECT_EQ(Font_GetStringWidth(nullptr, "AB"), 0);
}

TEST(FontDecode, AtMostTheLimitOfCharacters) {
    const std::string text = std::string(3, 'a') + "\xE2\x82\xAC" + std::string(10, 'b');
    uint32_t codes[8] = {};
    // The three-byte sequence E2 82 AC decodes to the single code 0x20AC at index 3. The limit
    // caps the count, so 3 yields only the three 'a's.
    EXPECT_EQ(Font_DecodeUTF8(text.c_str(), codes, 4), 4);
    EXPECT_EQ(codes[3], 0x20ACu);
    EXPECT_EQ(Font_DecodeUTF8(text.c_str(), codes, 3), 3);
    EXPECT_EQ(Font_DecodeUTF8(nullptr, codes, 3), 0);
}

// ---- Texts and static tile maps ----

TEST_F(Fonts, TextsLayOutTheirStringOnOneRow) {
    QSprite* font = Font_Load("f.fnt");
    // The position is cut toward zero: 10.9 gives 10 and -3.7 gives -3, where rounding down would
    // give -4. A new text starts with alpha 1 and colour 128 in a tile map of 256 columns.
    Text* text = Text_New(font, 10.9f, -3.7f, "AB A");
    EXPECT_FLOAT_EQ(text->fX, 10.0f);
    EXPECT_FLOAT_EQ(text->fY, -3.0f);
    EXPECT_FLOAT_EQ(text->fA, 1.0f);
    EXPECT_FLOAT_EQ(text->fR, 128.0f);
    EXPECT_EQ(text->ptTilemap->nColumns, 256);
    EXPECT_EQ(Text_GetHeight(text), 2);
    const int32_t width = Text_GetWidth(text);
    EXPECT_EQ(width, 13);
    // A trailing character the font lacks adds nothing to the row.
    Text_SetString(text, "AB AC");
    EXPECT_EQ(Text_GetWidth(text), width);
    // A long string fills the 256 cells and nothing more.
    const std::string many(5000, 'A');
    Text_SetString(text, many.c_str());
    // Each of the 256 cells holds A, frame 2, of width 4, so 256 * 4 = 1024.
    EXPECT_EQ(Text_GetWidth(text), 256 * 4);
    EXPECT_EQ(QTilemap_GetTile(text->ptTilemap, 255, 0), 2);
    // Code page 1252: 0x92 is the apostrophe, which this font lacks.
    Text_SetStringISO8559_1(text, "A\x92" "B");
    // The byte 0x92 becomes a character the font lacks, so its cell holds tile 0. B after it still
    // lands in cell 2 as frame 3.
    EXPECT_EQ(QTilemap_GetTile(text->ptTilemap, 1, 0), 0);
    EXPECT_EQ(QTilemap_GetTile(text->ptTilemap, 2, 0), 3);
    // Two UTF-8 bytes each, far more than the buffer: cut, and none is in the font.
    const std::string accented(2000, '\xE9');
    Text_SetStringISO8559_1(text, accented.c_str());
    EXPECT_EQ(Text_GetWidth(text), 0);
    // Alpha is stored as given, while colours are scaled by 128: green 0.5 becomes 64. No flag is
    // set.
    Text_SetARGB(text, 0.5f, 1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(text->fA, 0.5f);
    EXPECT_FLOAT_EQ(text->fG, 64.0f);
    EXPECT_EQ(text->nFlags, 0u);
    TextRect rect{};
    Text_SetString(text, "A");
    Text_GetClippingRect(text, &rect);
    EXPECT_FLOAT_EQ(rect.fX, 10.0f);
    EXPECT_FLOAT_EQ(rect.fWidth, 4.0f);
    EXPECT_FLOAT_EQ(rect.fHeight, 2.0f);
    Text_Delete(text);
    // No font: an empty text of width 0.
    Text* none = Text_New(nullptr, 0, 0, "AB");
    EXPECT_EQ(Text_GetWidth(none), 0);
    EXPECT_EQ(Text_Register(none), 1);
    Text_Delete(none);
    EXPECT_TRUE(g_strips.empty());
}

TEST_F(Fonts, RegisteringQueuesEveryGlyphAtItsPen) {
    QSprite* font = Font_Load("f.fnt");
    // The pen starts at x 20 and moves by each glyph's advance. A takes 4 and the space glyph 3,
    // so B is drawn at 27.
    Text* text = Text_New(font, 20.0f, 5.0f, "A B");
    ASSERT_EQ(Text_Register(text), 1);
    ASSERT_EQ(g_strips.size(), 3u);  // the space is a glyph of this font
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[0].fX, 20.0f);
    EXPECT_FLOAT_EQ(g_strips[2].atVertices[0].fX, 20.0f + 4 + 3);  // A's advance, then the space glyph's
    EXPECT_EQ(g_strips[2].ptTexture, &font->ptTextures[0]);
    EXPECT_EQ(g_strips[0].nFlags, static_cast<int32_t>(TEXT_FLAG));
    // Centred and right-aligned rows: width 4 + 3 + 2 = 9.
    struct Align {
        uint32_t flag;
        float x;
    };
    // Centring subtracts half the row width cut to a whole number, 9 / 2 = 4, so x is 16. Right
    // alignment subtracts all 9 to give 11. Either way the strip carries the align flag together
    // with TEXT_FLAG.
    for (const Align a : {Align{STATICTILEMAP_FLAG_CENTRE, 20.0f - 4}, Align{STATICTILEMAP_FLAG_RIGHT, 20.0f - 9}}) {
        g_strips.clear();
        // A mask of all bits clears every old flag, so each pass sets only its own align flag.
        StaticTilemap_SetFlags(text, a.flag, 0xFFFFFFFFu);
        Text_Register(text);
        ASSERT_FALSE(g_strips.empty());
        EXPECT_FLOAT_EQ(g_strips[0].atVertices[0].fX, a.x);
        EXPECT_EQ(g_strips[0].nFlags, static_cast<int32_t>(a.flag | TEXT_FLAG));
    }
    Text_Delete(text);
    // Static tile maps: depth and alpha setters add their flags, flags are
    // merged under the mask.
    StaticTilemap* map = StaticTilemap_New(font, 2, 2);
    EXPECT_FLOAT_EQ(map->fA, 0.0f);
    EXPECT_EQ(StaticTilemap_SetFlags(map, 0x3, 0x0), 0x3u);
    // Bits in the mask are cleared before the new flags are added: (0x3 & ~0x1) | 0x4 = 0x6.
    EXPECT_EQ(StaticTilemap_SetFlags(map, 0x4, 0x1), 0x6u);
    StaticTilemap_SetZ(map, 0.25f);
    StaticTilemap_SetA(map, 0.75f);
    EXPECT_EQ(map->nFlags, 0x6u | STATICTILEMAP_FLAG_DEPTH | STATICTILEMAP_FLAG_ALPHA);
    StaticTilemap_SetTile(map, 1, 1, 3);
    QTilemap_UpdateGraphicWidth(map->ptTilemap, 1);
    StaticTilemap_SetPos(map, 1.0f, 2.0f);
    g_strips.clear();
    // Only the filled cell sends a strip. Empty cells are skipped but still move the pen.
    EXPECT_EQ(StaticTilemap_Register(map), 2);
    ASSERT_EQ(g_strips.size(), 1u);
    // Cell (1, 1) sits past empty column 0, which counts as the space width of 4, and one row of
    // height 2 down.
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[0].fX, 1.0f + 4);  // past an empty cell: the space width
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[0].fY, 2.0f + 2);
    EXPECT_FLOAT_EQ(g_strips[0].atVertices[0].fAlpha, 0.75f);
    StaticTilemap_Delete(map);
}

}  // namespace
