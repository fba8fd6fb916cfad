// Pictures stretched cell by cell, positioned sprites with their own request
// and hotspot, and 3D texts laid out as quads.
#include "presentation/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "mkdata/spritewriter.h"
#include "mkdata/tgawriter.h"
#include "presentation/display.h"
#include "presentation/q3dtext.h"
#include "presentation/renderlayer_fixture.h"
#include "presentation/rendermode.h"

namespace {

// A copy of each registered strip, kept so tests can inspect it after the caller's vertices are
// gone.
struct Strip {
    int32_t nFlags;
    int32_t nList;
    std::vector<QVertex> atVertices;
};
std::vector<Strip> g_quads;

// Stands in for the active back end's register method and copies the vertices by value.
void* RecordQuad(void* argument) {
    const auto* s = static_cast<const QVertexStrip*>(argument);
    g_quads.push_back(
        Strip{s->nRenderFlags, s->nList, std::vector<QVertex>(s->ptVertices, s->ptVertices + s->nVertices)});
    return nullptr;
}

class Pictures : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        g_quads.clear();
        // The slot in the active render mode table is overwritten here, and TearDown nulls it
        // again.
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = RecordQuad;
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = nullptr;
        FileRenderLayer::TearDown();
    }
    // A failed ASSERT here returns only from this helper, so the test carries on and fails later
    // on load.
    void WriteSprite(const std::string& name, const char* description) {
        std::vector<uint8_t> image;
        ASSERT_EQ(MkSprite_FromText(description, &image), "");
        vaq2test::WriteFile(dir_.file(name), std::string(image.begin(), image.end()));
    }
};

TEST_F(Pictures, AnImageIsOneQuadOverTheWholeRectangle) {
    MkTgaImage tga;
    tga.nWidth = 2;
    tga.nHeight = 2;
    tga.anPixels = std::vector<uint32_t>(4, 0xFF808080u);
    const std::vector<uint8_t> image = MkTga_Write(tga);
    vaq2test::WriteFile(dir_.file("back.tga"), std::string(image.begin(), image.end()));
    Picture* picture = Picture_Load("back.tga");
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->fZ, 1.0f);
    EXPECT_FLOAT_EQ(picture->fA, 1.0f);
    EXPECT_FLOAT_EQ(picture->fR, 128.0f);
    Q3DPicture_RegisterSize(picture, 0, 0, 640, 480, -1);
    ASSERT_EQ(g_quads.size(), 1u);
    ASSERT_EQ(g_quads[0].atVertices.size(), 4u);
    EXPECT_EQ(g_quads[0].nList, -1);
    EXPECT_FLOAT_EQ(g_quads[0].atVertices[3].fX, 640.0f);
    EXPECT_FLOAT_EQ(g_quads[0].atVertices[3].fY, 480.0f);
    // The picture stores red 128, which reaches the registered vertex as 1.0.
    EXPECT_FLOAT_EQ(g_quads[0].atVertices[0].fRed, 1.0f);
    Picture_Delete(picture);
}

TEST_F(Pictures, ATileMapPictureStretchesByCellsAndKeepsItsHoles) {
    WriteSprite("map.spr",
                "frame\nrow 1 1\nframe\nrow 2 2\ntilemap 4 3\ntiles 1 0 2 1\ntiles 2 2 2 2\ntiles 0 0 0 1\n");
    Picture* picture = Picture_Load("map.spr");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Picture_GetHeight(picture), 3);  // three rows of the common height
    Q3DPicture_RegisterSize(picture, 0, 0, 800, 600, -1);
    // The tile map is 4 x 3 with tile 0 empty. Its rows hold 3, 4 and 1 tiles, giving 8 quads, and
    // each cell is 800 / 4 = 200 wide and 600 / 3 = 200 high.
    ASSERT_EQ(g_quads.size(), 8u);
    struct Cell {
        float x, y;
    };
    const Cell first[3] = {{0, 0}, {400, 0}, {600, 0}};  // column 1 is empty
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(g_quads[i].atVertices[0].fX, first[i].x);
        EXPECT_FLOAT_EQ(g_quads[i].atVertices[0].fY, first[i].y);
        EXPECT_FLOAT_EQ(g_quads[i].atVertices[3].fX, first[i].x + 200);
        EXPECT_FLOAT_EQ(g_quads[i].atVertices[3].fY, 200.0f);
    }
    EXPECT_FLOAT_EQ(g_quads[7].atVertices[0].fX, 600.0f);
    // The last quad is column 3 of row 2, at (3 x 200, 2 x 200).
    EXPECT_FLOAT_EQ(g_quads[7].atVertices[0].fY, 400.0f);
    Picture_Delete(picture);
    // A font or a sprite file without a tile map cannot be shown; a missing one neither.
    WriteSprite("plain.spr", "frame\nrow 1\nframe\nrow 2\n");
    EXPECT_EQ(Picture_Load("plain.spr"), nullptr);
    EXPECT_EQ(Picture_Load("missing.spr"), nullptr);
}

TEST_F(Pictures, PositionedSpritesKeepTheirOwnRequest) {
    WriteSprite("ex.spr", "size 33 17\nframe\nrow 1\n");
    QSpriteEx* sprite = QSpriteEx_Load("ex.spr");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->nColourMode, 1);
    EXPECT_FLOAT_EQ(sprite->atVertices[0].fRed, 1.0f);
    QSpriteEx_SetHotspot(sprite, 0, 0, STATICTILEMAP_FLAG_CENTRE | QSPRITEEX_FLAG_VCENTRE);
    // Centring uses half the 33 x 17 size plus the given offset (0, 0).
    EXPECT_FLOAT_EQ(sprite->fHotspotX, 16.5f);
    EXPECT_FLOAT_EQ(sprite->fHotspotY, 8.5f);
    QSpriteEx_SetHotspot(sprite, 1, 2, STATICTILEMAP_FLAG_RIGHT | QSPRITEEX_FLAG_BOTTOM);
    // Right and bottom add the offset to the full size: 33 + 1 = 34 and 17 + 2 = 19.
    EXPECT_FLOAT_EQ(sprite->fHotspotX, 34.0f);
    EXPECT_FLOAT_EQ(sprite->fHotspotY, 19.0f);
    QSpriteEx_SetZ(sprite, 0.5f);
    EXPECT_FLOAT_EQ(sprite->atVertices[2].fZ, 1.0f);
    QSpriteEx_SetVertices(sprite, 0, 0, 1, 0, 0, 1, 1, 1);
    QSpriteEx_SetPri(sprite, 4);
    QSpriteEx_Register(sprite);
    QSpriteEx_SetPos(sprite, 100, 50);
    QSpriteEx_Register(sprite);
    ASSERT_EQ(g_quads.size(), 2u);
    EXPECT_EQ(g_quads[0].atVertices.size(), 4u);
    EXPECT_EQ(g_quads[0].nList, 4);
    EXPECT_EQ(g_quads[0].nFlags, static_cast<int32_t>(QSPRITEEX_FLAG_QUAD | STATICTILEMAP_FLAG_DEPTH));
    ASSERT_EQ(g_quads[1].atVertices.size(), 2u);  // back to the rectangle
    // SetPos places the rectangle at the position minus the hotspot, so x runs from 66 to 99 and y
    // ends at 50 - 19 + 17 = 48.
    EXPECT_FLOAT_EQ(g_quads[1].atVertices[0].fX, 100.0f - 34);
    EXPECT_FLOAT_EQ(g_quads[1].atVertices[1].fX, 100.0f - 34 + 33);
    EXPECT_FLOAT_EQ(g_quads[1].atVertices[1].fY, 50.0f - 19 + 17);
    QSpriteEx_SetFlags(sprite, 0x4000);
    // Flag 0x4000 makes the next SetPos end the process.
    EXPECT_DEATH(QSpriteEx_SetPos(sprite, 0, 0), "Rotation and scaling for QSpriteEx not implemented.");
    QSpriteEx_Delete(sprite);
    EXPECT_EQ(QSpriteEx_Load("missing.spr"), nullptr);
}

TEST_F(Pictures, ThreeDTextsCollapseUntilScaledThenLayOutTheirGlyphs) {
    std::vector<uint8_t> image;
    ASSERT_EQ(MkFont_FromText("height 2\nspace 3\nchar A\n##\n##\nchar B\n#\n#\n", &image), "");
    vaq2test::WriteFile(dir_.file("f.fnt"), std::string(image.begin(), image.end()));
    QSprite font{};
    ASSERT_TRUE(QSprite_Load(&font, "f.fnt"));
    Q3DText* text = Q3DText_New(&font, 10.7f, 20.2f, "A B");
    EXPECT_EQ(Q3DText_Register(text), 256);
    ASSERT_EQ(g_quads.size(), 2u);
    for (const QVertex& v : g_quads[1].atVertices) {
        // Before any scale is set, every glyph vertex sits at the truncated origin (10, 20).
        EXPECT_FLOAT_EQ(v.fX, 10.0f);
        EXPECT_FLOAT_EQ(v.fY, 20.0f);
    }
    // Scale 2 and no turn: flat quads, B after A's advance (3) and a space (3).
    g_quads.clear();
    Q3DText_SetScale(text, 2.0f);
    Q3DText_SetScale(text, -1.0f);
    // A negative scale is stored as 0.
    EXPECT_FLOAT_EQ(text->fScale, 0.0f);
    Q3DText_SetScale(text, 2.0f);
    Q3DText_Register(text);
    ASSERT_EQ(g_quads.size(), 2u);
    const std::vector<QVertex>& b = g_quads[1].atVertices;
    EXPECT_FLOAT_EQ(b[0].fX, 10.0f + 2 * (3 + 3));
    EXPECT_FLOAT_EQ(b[3].fX, 10.0f + 2 * (3 + 3 + 1));
    // Both the origin and the heights use the truncated position. The glyph height 2, times scale
    // 2, is stretched by the display's aspect ratio.
    EXPECT_FLOAT_EQ(b[3].fY, 20.0f + 2 * 2 * Display_GetAspectRatio());
    EXPECT_FLOAT_EQ(b[3].fU, 1.0f);
    EXPECT_EQ(Q3DText_GetHeight(text), 2);
    Q3DText_Delete(text);
    QSprite_DeAlloc(&font);
}

}  // namespace
