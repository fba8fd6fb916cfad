// Sprite sets from sprite files, font containers and images, and the tile
// maps laid out on them; broken files refused before anything is read.
#include "presentation/qsprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "mkdata/spritewriter.h"
#include "mkdata/tgawriter.h"
#include "presentation/qtilemap.h"
#include "presentation/renderlayer_fixture.h"

namespace {

// Every frame gets format 2, the same two pixel values and offsets -1 and 2, so a load can be
// checked for passing size, advance and offsets through.
MkSpriteFrame Frame(int32_t width, int32_t height, int32_t advance) {
    MkSpriteFrame f;
    f.tTexture.nFormat = 2;
    f.tTexture.nWidth = width;
    f.tTexture.nHeight = height;
    f.tTexture.anPixels = {0x8001u, 0x8002u};
    f.nAdvance = advance;
    f.nXOffset = -1;
    f.nYOffset = 2;
    return f;
}

// The two frames differ in width (2 and 1), which makes the loaded set proportional rather than
// one-size.
MkSprite TwoFrames() {
    MkSprite s;
    s.atFrames = {Frame(2, 2, 3), Frame(1, 2, 5)};
    return s;
}

// The glyphs are listed out of code order (B, 0x92, A), so the loader's sorting shows; the font
// has one texture of format 3, sized 8 by 3.
MkFont SmallFont() {
    MkFont f;
    f.nWidth = 4;
    f.nHeight = 3;
    f.nSpace = 2;
    f.atGlyphs = {{'B', 3, 4, 0}, {0x92, 1, 2, 0}, {'A', 3, 4, 0}};
    MkTexture t;
    t.nFormat = 3;
    t.nWidth = 8;
    t.nHeight = 3;
    f.atTextures = {t};
    return f;
}

// Write puts raw bytes into the fixture's directory under a plain name. sprite_ is reused across
// loads and must be deallocated between them.
class Sprites : public rendertest::FileRenderLayer {
protected:
    void Write(const std::string& name, const std::vector<uint8_t>& image) {
        vaq2test::WriteFile(dir_.file(name), std::string(image.begin(), image.end()));
    }
    QSprite sprite_{};
};

// Sprite files give each frame its own texture, so frame 1 uses ptTextures[1]. fRightU of 1 means
// the frame spans its whole texture, and the file is not kept loaded as a resource.
TEST_F(Sprites, SpriteFileFramesAndOneSize) {
    Write("two.spr", MkSprite_Write(TwoFrames()));
    ASSERT_EQ(QSprite_Load(&sprite_, "two.spr"), &sprite_);
    EXPECT_EQ(sprite_.nFrames, 2);
    EXPECT_EQ(sprite_.nTextures, 2);
    EXPECT_EQ(sprite_.nFormat, 2);
    EXPECT_EQ(QSprite_GetWidth(&sprite_), 2);
    EXPECT_EQ(QSprite_GetSpace(&sprite_), 0);
    EXPECT_FALSE(QSprite_isOneSize(&sprite_));
    const QSpriteFrame& f = sprite_.ptFrames[1];
    EXPECT_EQ(f.ptTexture, &sprite_.ptTextures[1]);
    EXPECT_EQ(f.nWidth, 1);
    EXPECT_EQ(f.nAdvance, 5);
    EXPECT_EQ(f.nXOffset, -1);
    EXPECT_EQ(f.nYOffset, 2);
    EXPECT_FLOAT_EQ(f.fRightU, 1.0f);
    EXPECT_EQ(Resource_IsLoaded("two.spr"), 0);
    QSprite_DeAlloc(&sprite_);

    // A single frame makes the set one-size. A palette in a type-9 file turns the format into 1,
    // and a tile-map block also makes the set one-size in fixed mode. The tiles are stored
    // row-major over 3 columns, so cell (2, 0) is the third entry, which is 2.
    MkSprite one = TwoFrames();
    one.atFrames.resize(1);
    Write("one.spr", MkSprite_Write(one));
    MkSprite mapped = TwoFrames();
    mapped.nType = 9;
    mapped.hasPalette = true;
    mapped.tPalette.nCount = 1;
    mapped.nColumns = 3;
    mapped.nRows = 2;
    mapped.anTiles = {1, 0, 2, 0, 0, 0};
    Write("map.spr", MkSprite_Write(mapped));
    ASSERT_TRUE(QSprite_Load(&sprite_, "one.spr"));
    EXPECT_TRUE(QSprite_isOneSize(&sprite_));
    EXPECT_EQ(sprite_.ptTilemap, nullptr);
    QSprite_DeAlloc(&sprite_);
    ASSERT_TRUE(QSprite_Load(&sprite_, "map.spr"));
    EXPECT_TRUE(QSprite_isOneSize(&sprite_));
    ASSERT_NE(sprite_.ptPalette, nullptr);
    EXPECT_EQ(sprite_.nFormat, 1);
    ASSERT_NE(sprite_.ptTilemap, nullptr);
    EXPECT_EQ(sprite_.ptTilemap->eMode, QTILEMAP_FIXED);
    EXPECT_EQ(QTilemap_GetTile(sprite_.ptTilemap, 2, 0), 2);
    EXPECT_EQ(QTilemap_GetTile(sprite_.ptTilemap, 1, 0), 0);
    QSprite_DeAlloc(&sprite_);
    // DeAlloc nulls ptFrames, which leaves sprite_ ready for another load.
    EXPECT_EQ(sprite_.ptFrames, nullptr);
}

// With nProportional at 0, the font is one-size, and its width 4, height 3 and space 2 come from
// the header. The character table is sorted by code, and nFrame counts glyphs from 1 in file
// order: B is 1, 0x92 is 2 and A is 3, so nFrame 2 refers to ptFrames[1]. Unlike a sprite file,
// the font container stays loaded.
TEST_F(Sprites, FontCharacterTableAndContainerStaysLoaded) {
    MkFont font = SmallFont();
    font.nProportional = 0;
    Write("f.fnt", MkFont_Write(font));
    ASSERT_TRUE(QSprite_Load(&sprite_, "f.fnt"));
    EXPECT_TRUE(QSprite_isOneSize(&sprite_));
    EXPECT_EQ(QSprite_GetWidth(&sprite_), 4);
    EXPECT_EQ(QSprite_GetHeight(&sprite_), 3);
    EXPECT_EQ(QSprite_GetSpace(&sprite_), 2);
    ASSERT_NE(sprite_.ptCharacters, nullptr);
    // Sorted by code; 0x92 is the apostrophe of code page 1252.
    EXPECT_EQ(sprite_.ptCharacters[0].nCode, 39);
    EXPECT_EQ(sprite_.ptCharacters[0].nFrame, 2);
    EXPECT_EQ(sprite_.ptCharacters[1].nCode, 'A');
    EXPECT_EQ(sprite_.ptCharacters[1].nFrame, 3);
    EXPECT_EQ(sprite_.ptCharacters[2].nCode, 'B');
    EXPECT_EQ(sprite_.ptFrames[1].nAdvance, 2);
    EXPECT_EQ(sprite_.ptTilemap, nullptr);
    EXPECT_NE(Resource_IsLoaded("f.fnt"), 0);
    QSprite_DeAlloc(&sprite_);

    // The default proportional font with isTran cleared loads as not one-size. A code above 0xFF
    // is kept as given and sorts after 'A' and 'B', still naming its glyph's frame 2.
    font = SmallFont();
    font.isTran = false;
    font.atGlyphs[1].nCode = 0x20AC;
    Write("g.fnt", MkFont_Write(font));
    ASSERT_TRUE(QSprite_Load(&sprite_, "g.fnt"));
    EXPECT_FALSE(QSprite_isOneSize(&sprite_));
    EXPECT_EQ(sprite_.ptCharacters[2].nCode, 0x20AC);
    EXPECT_EQ(sprite_.ptCharacters[2].nFrame, 2);
    QSprite_DeAlloc(&sprite_);
}

// The file kind comes from a case-sensitive ".tga" substring, so "pic.tga.v2" loads as an image.
// An image becomes one frame on one texture, with a one-cell tile map holding tile 1, and its
// space equals its width.
TEST_F(Sprites, ImageNamesByCaseSensitiveSubstring) {
    MkTgaImage tga;
    tga.nWidth = 3;
    tga.nHeight = 2;
    tga.anPixels = std::vector<uint32_t>(6, 0xFF102030u);
    const std::vector<uint8_t> image = MkTga_Write(tga);
    Write("pic.tga.v2", image);
    ASSERT_TRUE(QSprite_Load(&sprite_, "pic.tga.v2"));
    EXPECT_EQ(sprite_.nFrames, 1);
    EXPECT_EQ(sprite_.nTextures, 1);
    // Sizes as the texture layer left the record (nothing kept on a server).
    EXPECT_EQ(QSprite_GetWidth(&sprite_), sprite_.ptTextures[0].nWidth);
    EXPECT_EQ(QSprite_GetSpace(&sprite_), QSprite_GetWidth(&sprite_));
    ASSERT_NE(sprite_.ptTilemap, nullptr);
    EXPECT_EQ(sprite_.ptTilemap->nColumns, 1);
    EXPECT_EQ(QTilemap_GetTile(sprite_.ptTilemap, 0, 0), 1);
    EXPECT_EQ(QTilemap_GetWidth(sprite_.ptTilemap), QSprite_GetWidth(&sprite_));
    EXPECT_EQ(Resource_IsLoaded("pic.tga.v2"), 0);
    QSprite_DeAlloc(&sprite_);
    // Capitals are judged by content: a sprite file under an image name.
    Write("SPR.TGA", MkSprite_Write(TwoFrames()));
    ASSERT_TRUE(QSprite_Load(&sprite_, "SPR.TGA"));
    EXPECT_EQ(sprite_.nFrames, 2);
    QSprite_DeAlloc(&sprite_);
    // A missing file makes Load return null; only a file that exists but is broken is fatal.
    EXPECT_EQ(QSprite_Load(&sprite_, "absent.spr"), nullptr);
}

// One broken file per check, each refused with its fault.
TEST(SpriteCheck, BrokenFilesRefused) {
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<uint8_t> image;
        const char* fault;
    };
    // with copies the image and writes value little-endian into the four bytes at offset at, so
    // each case breaks exactly one header word.
    auto with = [](std::vector<uint8_t> image, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return image;
    };
    const std::vector<uint8_t> two = MkSprite_Write(TwoFrames());
    MkSprite mapped = TwoFrames();
    mapped.nColumns = 1;
    mapped.nRows = 1;
    mapped.anTiles = {3};
    MkFont badTexture = SmallFont();
    badTexture.atGlyphs[0].nTexture = 1;
    MkFont noTexture = SmallFont();
    noTexture.atTextures.clear();
    const std::vector<uint8_t> font = MkFont_Write(SmallFont());
    std::vector<uint8_t> manyTran = font;
    // Each case pairs bytes with the kind they are checked as; "font: not a container" checks
    // valid sprite-file bytes as a font and must be refused.
    const std::vector<Case> cases = {
        {"not a sprite", QSPRITE_FILE_VANE, {'V', 'A', 'N', 'E', 3, 0, 0, 0}, "Invalid sprite file: x$"},
        {"short header", QSPRITE_FILE_VANE, std::vector<uint8_t>(two.begin(), two.begin() + 40), "truncated"},
        {"no frames", QSPRITE_FILE_VANE, with(two, 32, 0), "0 frames"},
        {"entries past the end", QSPRITE_FILE_VANE, with(two, 32, 1000), "do not fit"},
        {"pixels past the end", QSPRITE_FILE_VANE, with(two, 52, 0x7FFFFFF0), "run past the end"},
        {"palette past the end", QSPRITE_FILE_VANE, with(two, 24, 60), "palette block"},
        {"tile map past the end", QSPRITE_FILE_VANE, with(two, 28, static_cast<uint32_t>(two.size() - 8)),
         "tile-map block"},
        {"tile past the frames", QSPRITE_FILE_VANE, MkSprite_Write(mapped), "tile 0 names frame 3 of 2"},
        {"font: texture index", QSPRITE_FILE_FONT, MkFont_Write(badTexture), "names texture 1 of 1"},
        {"font: no texture", QSPRITE_FILE_FONT, MkFont_Write(noTexture), "no complete texture"},
        {"font: not a container", QSPRITE_FILE_FONT, two, "Invalid sprite file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CheckFile takes the bytes, their size, the kind and a name used in messages, and returns
        // null for a valid file or a fault text otherwise.
        const char* fault = QSprite_CheckFile(c.image.data(), c.image.size(), c.kind, "x");
        ASSERT_NE(fault, nullptr);
        // The expected fault is used as a pattern, so the "$" in the first case requires the
        // message to end with the name "x".
        EXPECT_TRUE(testing::internal::RE::PartialMatch(fault, c.fault)) << fault;
    }
    EXPECT_EQ(QSprite_CheckFile(two.data(), two.size(), QSPRITE_FILE_VANE, "x"), nullptr);
    EXPECT_EQ(QSprite_CheckFile(font.data(), font.size(), QSPRITE_FILE_FONT, "x"), nullptr);
}

TEST_F(Sprites, BrokenFileIsFatal) {
    Write("bad.spr", {'V', 'A', 'N', 'E', 7, 0, 0, 0});
    // A broken file ends the process with its name in the message, which is why each load runs
    // inside EXPECT_DEATH.
    EXPECT_DEATH(QSprite_Load(&sprite_, "bad.spr"), "Invalid sprite file: bad.spr");
    Write("junk.spr", {'j', 'u', 'n', 'k'});
    EXPECT_DEATH(QSprite_Load(&sprite_, "junk.spr"), "Invalid sprite file: junk.spr");
}

// Tile maps on a proportional set with advances 3 and 5 and space 2, and on
// the same set made one-size (common width 2).
class Tilemaps : public Sprites {
protected:
    void SetUp() override {
        Sprites::SetUp();
        MkSprite s = TwoFrames();
        Write("t.spr", MkSprite_Write(s));
        ASSERT_TRUE(QSprite_Load(&sprite_, "t.spr"));
        // The header frame's nAdvance serves as the set's space width; the row widths below add 2
        // for each empty cell between filled ones.
        QSpriteFrame* h = QSprite_GetHeader(&sprite_);
        h->nAdvance = 2;
    }
    void TearDown() override {
        QSprite_DeAlloc(&sprite_);
        Sprites::TearDown();
    }
};

TEST_F(Tilemaps, RowWidths) {
    QTilemap* map = QTilemap_New(5, 2, &sprite_);
    EXPECT_EQ(map->eMode, QTILEMAP_PROPORTIONAL);
    QTilemap_SetTile(map, 0, 0, 1);
    QTilemap_SetTile(map, 2, 0, 2);
    // In cell 0, tile 1 (frame 0) advances 3; empty cell 1 adds the space 2; and tile 2 in cell 2
    // advances 5, for a total of 10.
    EXPECT_EQ(QTilemap_UpdateGraphicWidth(map, 0), 3 + 2 + 5);  // trailing empties do not count
    EXPECT_EQ(QTilemap_UpdateGraphicWidth(map, 1), 0);
    QTilemap_Delete(map);
    QSprite_SetOneSize(&sprite_, 1);
    map = QTilemap_New(5, 2, &sprite_);
    EXPECT_EQ(map->eMode, QTILEMAP_FIXED);
    QTilemap_SetTile(map, 0, 1, 1);
    QTilemap_SetTile(map, 3, 1, 2);
    // In fixed mode every cell is 2 wide up to the last filled cell, cell 3, so the row is 4 * 2 =
    // 8. The map is as wide as its widest row and as tall as 2 rows of height 2.
    EXPECT_EQ(QTilemap_UpdateGraphicWidth(map, 1), 4 * 2);
    EXPECT_EQ(QTilemap_GetWidth(map), 8);
    EXPECT_EQ(QTilemap_GetHeight(map), 2 * 2);
    QTilemap_Delete(map);
}

TEST_F(Tilemaps, StringsScrollAndClear) {
    QTilemap* map = QTilemap_New(3, 2, &sprite_);
    // The string starts at cell (1, 0) and wraps row-major, filling (1,0), (2,0), (0,1), (1,1) and
    // (2,1) with 1, 2, 1, 2, 1. The remaining characters are dropped, and (0, 0) stays 0.
    QTilemap_SetString(map, "\x01\x02\x01\x02\x01\x02\x01\x02", 1, 0);  // runs on, stops at the last cell
    EXPECT_EQ(QTilemap_GetTile(map, 0, 0), 0);
    EXPECT_EQ(QTilemap_GetTile(map, 2, 1), 1);
    QTilemap_SetTile(map, 3, 1, 9);   // outside: dropped
    QTilemap_SetTile(map, -1, 0, 9);  // outside: dropped
    EXPECT_EQ(QTilemap_GetTile(map, 3, 1), 0);
    QTilemap_UpdateGraphicWidth(map, 1);
    const int16_t second = map->pnRowWidth[1];
    // ScrollUp(0) changes nothing. ScrollUp(1) moves row 1 and its row width into row 0 and
    // empties the last row. Scrolling by more rows than the map has clears every cell and sets the
    // width to 0.
    QTilemap_ScrollUp(map, 0);
    EXPECT_EQ(QTilemap_GetTile(map, 1, 0), 1);
    QTilemap_ScrollUp(map, 1);
    EXPECT_EQ(QTilemap_GetTile(map, 0, 0), 1);
    EXPECT_EQ(map->pnRowWidth[0], second);
    EXPECT_EQ(QTilemap_GetTile(map, 0, 1), 0);
    QTilemap_SetTile(map, 1, 1, 1);
    QTilemap_ScrollUp(map, 5);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(map->pnCells[i], 0);
    EXPECT_EQ(QTilemap_GetWidth(map), 0);
    QTilemap_SetString(map, "\x01", 0, 0);
    QTilemap_Clear(map);
    EXPECT_EQ(QTilemap_GetTile(map, 0, 0), 0);
    EXPECT_EQ(QTilemap_GetWidth(map), 0);
    QTilemap_Delete(map);
}

TEST_F(Tilemaps, AnotherSetTakesItsModeAndClearsTheCells) {
    // A map with no set is proportional. SetSprite adopts the set's mode and clears the cells, and
    // setting null again returns the map to proportional.
    QTilemap* map = QTilemap_New(3, 1, nullptr);
    EXPECT_EQ(map->eMode, QTILEMAP_PROPORTIONAL);
    QSprite_SetOneSize(&sprite_, 1);
    QTilemap_SetTile(map, 0, 0, 1);
    QTilemap_SetSprite(map, &sprite_);
    EXPECT_EQ(map->ptSprite, &sprite_);
    EXPECT_EQ(map->eMode, QTILEMAP_FIXED);
    EXPECT_EQ(QTilemap_GetTile(map, 0, 0), 0);
    QTilemap_SetSprite(map, nullptr);
    EXPECT_EQ(map->eMode, QTILEMAP_PROPORTIONAL);
    QTilemap_Delete(map);
}

// ---- The sample packs ----

void NoteName(FileDirEntry* entry, void* user) {
    // The vector passed as user collects each listed entry's name in listing order.
    static_cast<std::vector<std::string>*>(user)->push_back(entry->zName);
}

// Every member the built data root's font and sprite packs list loads, the
// fonts with their glyphs, the sprites with their frames.
TEST_F(Sprites, EverySamplePackMemberLoads) {
    // Each pack is copied from the data root into the test directory, loaded under a LOCAL: name
    // and listed. Every member must load with frames and sizes greater than 0, fonts must have a
    // sorted table whose first code is at most '0', and only blood1 and alarmlight may carry a
    // palette.
    struct Pack {
        const char* file;
        const char* directory;
        std::vector<std::string> members;
    };
    const Pack packs[] = {
        {"common/fonts/fonts_lo.res", "LOCAL:common/fonts",
         {"LOCAL:common/fonts/font1.fnt", "LOCAL:common/fonts/font3.fnt", "LOCAL:common/fonts/fontmp.fnt"}},
        {"common/sprites/sprites.res", "LOCAL:common/sprites",
         {"LOCAL:common/sprites/alarmlight.spr", "LOCAL:common/sprites/battery.spr",
          "LOCAL:common/sprites/blood1.spr"}},
    };
    for (const Pack& pack : packs) {
        SCOPED_TRACE(pack.file);
        std::filesystem::create_directories(std::filesystem::path(dir_.file(pack.file)).parent_path());
        ASSERT_TRUE(std::filesystem::copy_file(vaq2test::DataRoot() + "/" + pack.file, dir_.file(pack.file)));
        ASSERT_NE(Resource_Load((std::string("LOCAL:") + pack.file).c_str(), nullptr), nullptr);
        std::vector<std::string> names;
        Resource_DirList(pack.directory, NoteName, &names);
        EXPECT_EQ(names, pack.members);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_EQ(QSprite_Load(&sprite_, name.c_str()), &sprite_);
            EXPECT_GT(sprite_.nFrames, 0);
            EXPECT_GT(QSprite_GetWidth(&sprite_), 0);
            EXPECT_GT(QSprite_GetHeight(&sprite_), 0);
            for (int32_t i = 0; i < sprite_.nFrames; ++i) EXPECT_GT(sprite_.ptFrames[i].nWidth, 0);
            if (name.ends_with(".fnt")) {
                ASSERT_NE(sprite_.ptCharacters, nullptr);
                EXPECT_LE(sprite_.ptCharacters[0].nCode, '0');
            }
            EXPECT_EQ(sprite_.ptPalette != nullptr, name.ends_with("blood1.spr") || name.ends_with("alarmlight.spr"));
            QSprite_DeAlloc(&sprite_);
        }
    }
}

// ---- Text descriptions ----

// A glyph table becomes a font: codes sorted, widths from the rows, the
// set pixels where the rows have them, one-size when fixed.
TEST_F(Sprites, GlyphTableMakesAFont) {
    std::vector<uint8_t> image;
    // Lines starting with "#" are comments and an empty result means success. B (2 columns) and A
    // (3 columns) share a 5-pixel texture, so A starts at u = 2/5. The widest glyph sets the width
    // to 3, and A advances 4.
    ASSERT_EQ(MkFont_FromText("# two glyphs\nheight 2\nspace 5\nchar B\n#.\n.#\nchar 0x41\n###\n..#\n", &image), "");
    Write("t.fnt", image);
    ASSERT_TRUE(QSprite_Load(&sprite_, "t.fnt"));
    EXPECT_FALSE(QSprite_isOneSize(&sprite_));
    EXPECT_EQ(QSprite_GetHeight(&sprite_), 2);
    EXPECT_EQ(QSprite_GetWidth(&sprite_), 3);
    EXPECT_EQ(QSprite_GetSpace(&sprite_), 5);
    ASSERT_EQ(sprite_.nFrames, 2);
    EXPECT_EQ(sprite_.ptCharacters[0].nCode, 'A');
    EXPECT_EQ(sprite_.ptCharacters[0].nFrame, 2);
    EXPECT_EQ(sprite_.ptCharacters[1].nCode, 'B');
    const QSpriteFrame& a = sprite_.ptFrames[1];
    EXPECT_EQ(a.nWidth, 3);
    EXPECT_EQ(a.nAdvance, 4);
    // B takes columns 0 and 1 of the 5-pixel texture, A columns 2 to 4.
    EXPECT_FLOAT_EQ(a.fLeftU, 2.0f / 5.0f);
    EXPECT_FLOAT_EQ(a.fRightU, 1.0f);
    // The texture's pixels, row by row: set where the rows have '#'.
    const uint32_t set = 0xFFFFFFFFu;
    // Row 0 is B's "#." followed by A's "###", and row 1 is ".#" followed by "..#", which gives
    // these ten pixels.
    const uint32_t rows[10] = {set, 0, set, set, set, 0, set, 0, 0, set};
    std::string body;
    for (uint32_t v : rows)
        for (int32_t b = 0; b < 4; ++b) body += static_cast<char>(v >> (8 * b));
    EXPECT_NE(std::string(image.begin(), image.end()).find(body), std::string::npos);
    QSprite_DeAlloc(&sprite_);
    // "fixed" makes the font one-size, and with no space line the space reads 1. "char 7" names
    // the character '7', while a 0x prefix gives a numeric code.
    ASSERT_EQ(MkFont_FromText("height 1\nfixed\nchar 7\n#\nchar 0x20AC\n##\n", &image), "");
    Write("w.fnt", image);
    ASSERT_TRUE(QSprite_Load(&sprite_, "w.fnt"));
    EXPECT_TRUE(QSprite_isOneSize(&sprite_));
    EXPECT_EQ(QSprite_GetSpace(&sprite_), 1);
    EXPECT_EQ(sprite_.ptCharacters[0].nCode, '7');
    EXPECT_EQ(sprite_.ptCharacters[1].nCode, 0x20AC);
    QSprite_DeAlloc(&sprite_);
}

// Each fault starts with its line number counted from 1, except "no glyphs" and "no frames", which
// belong to no single line.
TEST(SpriteText, FaultsNameTheLine) {
    struct Case {
        bool isFont;
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {true, "height 2\nchar A\n##\n#\n", "4: a ragged row: 1 pixels, the glyph's first row has 2"},
        {true, "height 2\nchar A\n#x\n", "3: a glyph row holds only '.' and '#'"},
        {true, "height 2\nchar A\n#\n", "3: the last glyph has 1 of 2 rows"},
        {true, "char A\n#\n", "1: a glyph before the height"},
        {true, "height 1\nchar A\n#\nchar A\n#\n", "4: character 65 is given twice"},
        {true, "height 1\nchar AB\n#\n", "2: \"AB\" is no character code"},
        {true, "# nothing\n", "no glyphs"},
        {false, "frame\nrow 1 2\nrow 1\n", "3: a ragged row: 1 pixels, the frame's first row has 2"},
        {false, "row 1\n", "1: a row before the first frame"},
        {false, "frame\nframe\n", "2: a frame without rows"},
        {false, "type 8\n", "1: the type is 7 or 9"},
        {false, "frame\nrow 1\ntilemap 1 1\ntiles 2\n", "tile 2 names no frame"},
        {false, "frame\nrow 1\ntilemap 1 1\ntiles 1 1\n", "4: more tiles than cells"},
        {false, "", "no frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> image;
        EXPECT_EQ(c.isFont ? MkFont_FromText(c.text, &image) : MkSprite_FromText(c.text, &image), c.fault);
    }
}

// A sprite description: frames by rows with their advances and offsets, an
// embedded palette making the pixels indices, a tile-map block.
TEST_F(Sprites, SpriteDescriptionMakesASpriteFile) {
    std::vector<uint8_t> image;
    // "frame 7 -1 2" sets the advance and the x and y offsets, while a bare "frame" gets an
    // advance equal to its width of 1. The palette makes the pixels indices (format 1), and the
    // 2-by-1 tile map holds frames 2 and 1.
    ASSERT_EQ(MkSprite_FromText("type 9\npalette 0x000000 0xFF0000\nframe 7 -1 2\nrow 0 1 1\nrow 1 0 0\n"
                                "frame\nrow 1\ntilemap 2 1\ntiles 2 1\n",
                                &image),
              "");
    Write("d.spr", image);
    ASSERT_TRUE(QSprite_Load(&sprite_, "d.spr"));
    ASSERT_EQ(sprite_.nFrames, 2);
    ASSERT_NE(sprite_.ptPalette, nullptr);
    EXPECT_EQ(sprite_.nFormat, 1);
    EXPECT_TRUE(QSprite_isOneSize(&sprite_));  // the tile-map block
    EXPECT_EQ(QSprite_GetWidth(&sprite_), 3);
    EXPECT_EQ(QSprite_GetHeight(&sprite_), 2);
    EXPECT_EQ(sprite_.ptFrames[0].nAdvance, 7);
    EXPECT_EQ(sprite_.ptFrames[0].nXOffset, -1);
    EXPECT_EQ(sprite_.ptFrames[0].nYOffset, 2);
    EXPECT_EQ(sprite_.ptFrames[1].nWidth, 1);
    EXPECT_EQ(sprite_.ptFrames[1].nAdvance, 1);
    ASSERT_NE(sprite_.ptTilemap, nullptr);
    EXPECT_EQ(QTilemap_GetTile(sprite_.ptTilemap, 0, 0), 2);
    EXPECT_EQ(QTilemap_GetTile(sprite_.ptTilemap, 1, 0), 1);
    QSprite_DeAlloc(&sprite_);
}

}  // namespace

// Alloc is given one texture, so a frame naming texture 0 points at it, and texture 1 or -1 leaves
// the frame with no texture.
TEST(SpriteFrames, AFrameNamingATextureTheSpriteLacksHasNone) {
    QSprite sprite;
    QSprite_Alloc(&sprite, 2, 1, 8, 8, 0, 1, 0);
    for (const int32_t texture : {0, 1, -1}) {
        QSprite_InitFrame(&sprite, 0, texture, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(sprite.ptFrames[0].ptTexture, texture == 0 ? &sprite.ptTextures[0] : nullptr) << texture;
    }
    QSprite_DeAlloc(&sprite);
}
