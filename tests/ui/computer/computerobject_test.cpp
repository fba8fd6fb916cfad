// The map computer's object drawing through a recording render mode: markers
// and sprites where the map camera projects them, the margins sprites stick
// to, the least marker size, the diamond's pulse, labels by zoom level, and
// the events that modules opened earlier link to.
#include "ui/computer/computerobject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "level/configtext.h"
#include "levelobjects/conditionalcontainer.h"
#include "mkdata/spritewriter.h"
#include "common/test_support.h"
#include "presentation/fontmanager.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"
#include "presentation/qsprite.h"
#include "ui/computer/map_fixture.h"
#include "weapons/aistationarygunholder.h"
#include "world/gamefunctions.h"

namespace {

using maptest::gTicks;
using maptest::kCameraZ;
using striptest::gStrips;

class ComputerObjectTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        QSprite_Alloc(&sprite_, 1, 0, 16, 8, 0, 1, 0);
        QSprite_InitFrame(&sprite_, 0, 0, 16, 8, 0, 0, 16, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        diamond_ = &GameFunctions_RegisterGameSprite("diamond.spr")->tSprite;
        QSprite_Alloc(diamond_, 1, 0, 8, 8, 0, 1, 0);
        QSprite_InitFrame(diamond_, 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        recorder_ = std::make_unique<striptest::StripRecorder>();
    }
    void TearDown() override {
        recorder_.reset();
        QSprite_DeAlloc(diamond_);
        QSprite_DeAlloc(&sprite_);
        MapTest::TearDown();
    }
    // A kind-0 box of the size at (x, y, 0), drawn alone; its strips.
    std::vector<striptest::Strip> Box(float size, double x = 0.0, int32_t kind = COMPUTEROBJECT_MARKER_BOX,
                                      int32_t colour = 1) {
        const Real64x3 at{x, 0.0, 0.0};
        ComputerObjectInfo info = Record();
        info.ptPos = &at;
        info.vSize = size;
        info.eMarker = kind;
        info.eMarkerColor = colour;
        gStrips.clear();
        ComputerObject_DrawMarker(&info);
        return gStrips;
    }

    QSprite sprite_{};
    QSprite* diamond_ = nullptr;
    std::unique_ptr<striptest::StripRecorder> recorder_;
};

TEST_F(ComputerObjectTest, AMarkerSmallerThanThreeQuartersOfAMetreIsDrawnThatSize) {
    const std::vector<striptest::Strip> least = Box(COMPUTEROBJECT_MIN_MARKER_SIZE);
    ASSERT_EQ(least.size(), 4u);  // the box's four sides
    const std::vector<striptest::Strip> tiny = Box(100.0f);
    ASSERT_EQ(tiny.size(), least.size());
    for (size_t i = 0; i < least.size(); ++i)
        for (size_t v = 0; v < least[i].atVertex.size(); ++v) {
            EXPECT_FLOAT_EQ(tiny[i].atVertex[v].fX, least[i].atVertex[v].fX);
            EXPECT_FLOAT_EQ(tiny[i].atVertex[v].fY, least[i].atVertex[v].fY);
        }
    // Twice the size: the corner twice as far from the centre (320, 240),
    // lines being drawn half a pixel up and left.
    const std::vector<striptest::Strip> twice = Box(2 * COMPUTEROBJECT_MIN_MARKER_SIZE);
    EXPECT_NEAR(twice[0].atVertex[0].fX - 319.5f, 2 * (least[0].atVertex[0].fX - 319.5f), 0.01f);
    EXPECT_NEAR(least[0].atVertex[0].fX - 319.5f, -0.8f, 0.01f);  // 0.75 m at 300 m, 320 pixels a unit
    EXPECT_EQ(least[0].nFlags, static_cast<int32_t>(COMPUTEROBJECT_FLAGS));
    EXPECT_FLOAT_EQ(least[0].atVertex[0].fAlpha, 0.75f);
    EXPECT_FLOAT_EQ(least[0].atVertex[0].fZ, COMPUTEROBJECT_DEPTH);
    // Yellow at full intensity: 255 on the scale where 128 is full.
    EXPECT_FLOAT_EQ(least[0].atVertex[0].fRed, 255.0f / 128.0f);
    EXPECT_FLOAT_EQ(least[0].atVertex[0].fBlue, 0.0f);
}

TEST_F(ComputerObjectTest, KindsAndColoursOutsideTheTablesDrawNothing) {
    const struct {
        int32_t kind, colour;
        size_t strips;
    } cases[] = {
        {COMPUTEROBJECT_MARKER_NONE, 1, 0}, {4, 1, 0}, {7, 2, 0}, {-2, 1, 0},
        {COMPUTEROBJECT_MARKER_BOX, -1, 0}, {COMPUTEROBJECT_MARKER_BOX, 6, 0},
        {COMPUTEROBJECT_MARKER_BOX, 5, 4},  {COMPUTEROBJECT_MARKER_DIAMOND, 0, 1},
        {COMPUTEROBJECT_MARKER_TRIANGLE, 0, 0},  // no triangle sprite loaded
    };
    for (const auto& c : cases)
        EXPECT_EQ(Box(0.0f, 0.0, c.kind, c.colour).size(), c.strips) << c.kind << " " << c.colour;
}

TEST_F(ComputerObjectTest, AnOffViewSpriteSticksToTheMarginsWhileAMarkerIsNotHeldIn) {
    const double far = 1.0e8;
    const struct {
        double x, y;
        float left, top;  // the sprite's corner: the held centre less half its 16 x 8
    } cases[] = {
        {far, far, 0.85f * 640 - 8, 0.1f * 480 - 4},   // world +y is up the screen
        {-far, -far, 0.15f * 640 - 8, 0.8f * 480 - 4},
        {0.0, 0.0, 320 - 8, 240 - 4},
    };
    for (const auto& c : cases) {
        const Real64x3 at{c.x, c.y, 0.0};
        ComputerObjectInfo info = Record();
        info.ptPos = &at;
        info.ptSprite = &sprite_;
        info.eMarker = COMPUTEROBJECT_MARKER_BOX;
        info.eMarkerColor = 0;
        gStrips.clear();
        ComputerObject_DrawSprite(&info);
        ASSERT_EQ(gStrips.size(), 1u) << c.x;
        EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fX, c.left) << c.x;
        EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fY, c.top) << c.x;
        EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fRed, 51.0f / 128.0f);
        EXPECT_EQ(gStrips[0].nFlags, static_cast<int32_t>(COMPUTEROBJECT_FLAGS));
        gStrips.clear();
        ComputerObject_DrawMarker(&info);
        ASSERT_EQ(gStrips.size(), 4u);
        const float expected = maptest::ScreenX(c.x, kCameraZ);
        float mean = 0.0f;
        for (const auto& s : gStrips) mean += s.atVertex[0].fX / 4.0f;
        EXPECT_NEAR(mean, expected, std::fabs(expected) * 1e-3f + 20.0f) << c.x;
    }
}

TEST_F(ComputerObjectTest, ADiamondsAlphaSwingsBetweenThreeAndSevenTenths) {
    const Real64x3 at{0.0, 0.0, 0.0};
    float low = 1.0f, high = 0.0f;
    for (gTicks = 0; gTicks < 63; ++gTicks) {
        ComputerObjectInfo info = Record();
        info.ptPos = &at;
        info.eMarker = COMPUTEROBJECT_MARKER_DIAMOND;
        info.eMarkerColor = 4;
        gStrips.clear();
        ComputerObject_DrawMarker(&info);
        ASSERT_EQ(gStrips.size(), 1u);
        const float alpha = gStrips[0].atVertex[0].fAlpha;
        low = std::min(low, alpha);
        high = std::max(high, alpha);
        EXPECT_EQ(gStrips[0].nFlags, static_cast<int32_t>(COMPUTEROBJECT_SPRITE_MARKER_FLAGS));
        EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fBlue, 127.5f / 128.0f);  // blue, halved
    }
    EXPECT_NEAR(low, 0.3f, 0.001f);
    EXPECT_NEAR(high, 0.7f, 0.001f);
}

// A font of one-pixel-high glyphs, 1 to 3 pixels wide.
std::string LabelFontImage() {
    std::string glyphs = "height 1\nspace 2\n";
    for (int32_t c = 33; c < 127; ++c)
        glyphs += "char " + std::string(1, char(c)) + "\n" + std::string(size_t(1 + c % 3), '#') + "\n";
    std::vector<uint8_t> image;
    EXPECT_EQ(MkFont_FromText(glyphs, &image), "");
    return std::string(image.begin(), image.end());
}

TEST_F(ComputerObjectTest, LabelsShowTheTitleAtZoomOneTheInfoAboveAndNothingAtZero) {
    // The sample data has no label font: the in-game menu of a game screen
    // made now takes this one.
    vaq2test::WriteFile(dir_.path() + "/common/fonts/font4.fnt", LabelFontImage());
    QSprite* font = Font_Load("LOCAL:common/fonts/font4.fnt");
    ASSERT_NE(font, nullptr);
    GameScreen_New(holder_);
    ASSERT_EQ(MenuManager_GetFont(GameScreen_GetInGameMenu(GameScreen_GetLive()), "font4.fnt"), font);

    const Real64x3 at{0.0, 0.0, 0.0};
    ComputerObjectInfo info = Record();
    info.ptPos = &at;
    info.pzTitle = "TITLE_KEY";
    info.pzInfo = "INFO_KEY";
    // One strip a glyph; the label starts 10 pixels right of the point.
    const auto glyphs = [&] {
        gStrips.clear();
        ComputerObject_DrawText(&info);
        return gStrips;
    };
    const struct {
        int32_t zoom;
        const char* key;  // null: nothing drawn
    } cases[] = {{0, nullptr}, {1, "TITLE_KEY"}, {2, "INFO_KEY"}, {3, "INFO_KEY"}};
    for (const auto& c : cases) {
        SetZoom(c.zoom);
        const std::vector<striptest::Strip> drawn = glyphs();
        if (!c.key) {
            EXPECT_TRUE(drawn.empty()) << c.zoom;
            continue;
        }
        ASSERT_EQ(drawn.size(), std::strlen(Config_GetLocalizedString(c.key))) << c.zoom;
        const QVertex& first = drawn[0].atVertex[0];
        EXPECT_FLOAT_EQ(first.fX, 330.0f) << c.zoom;
        EXPECT_FLOAT_EQ(first.fY, 240.0f) << c.zoom;
        EXPECT_FLOAT_EQ(first.fZ, COMPUTEROBJECT_DEPTH) << c.zoom;
        // Colour 0, the warnings' red.
        EXPECT_FLOAT_EQ(first.fRed, 1.0f) << c.zoom;
        EXPECT_FLOAT_EQ(first.fGreen, 16.0f / 128.0f) << c.zoom;
        for (const striptest::Strip& g : drawn) EXPECT_FLOAT_EQ(g.atVertex[0].fY, 240.0f) << "one line";
    }
    info.pzInfo = "";
    EXPECT_TRUE(glyphs().empty());
    Font_Delete(font);
}

TEST_F(ComputerObjectTest, ARecordWithoutCameraOrPlaceDrawsNothing) {
    ComputerObjectInfo info{};
    info.ptSprite = &sprite_;
    info.eMarker = COMPUTEROBJECT_MARKER_BOX;
    info.eMarkerColor = 0;
    info.pzTitle = "T";
    gStrips.clear();
    ComputerObject_DrawSprite(&info);
    ComputerObject_DrawMarker(&info);
    ComputerObject_DrawText(&info);
    EXPECT_TRUE(gStrips.empty());
}

TEST_F(ComputerObjectTest, ThePointProjectsWithItsDepthHeldAtOneOrMore) {
    ComputerObjectInfo info = Record();
    float x = 0.0f, y = 0.0f, depth = -1.0f;
    const Real64x3 below{4096.0, 0.0, 0.0};
    ComputerObject_ProjectWorldPos(&x, &y, &depth, &below, &info);
    EXPECT_FLOAT_EQ(depth, static_cast<float>(kCameraZ));
    EXPECT_FLOAT_EQ(x, maptest::ScreenX(4096.0, kCameraZ));
    // At the camera's own height the depth is 0: projected as at depth 1, not divided by 0.
    const Real64x3 level{1.0, 0.0, kCameraZ};
    ComputerObject_ProjectWorldPos(&x, &y, &depth, &level, &info);
    EXPECT_FLOAT_EQ(depth, 0.0f);
    EXPECT_FLOAT_EQ(x, 640.0f);
    EXPECT_TRUE(std::isfinite(y));
    const Real32x3 behind{2.0f, 0.0f, -50.0f};
    ComputerObject_ProjectRotatedPos(&x, &y, &behind, &info, 0);
    EXPECT_FLOAT_EQ(x, 960.0f);
    ComputerObject_ProjectRotatedPos(&x, &y, &behind, &info, 1);
    EXPECT_FLOAT_EQ(x, 544.0f);
}

// Modules opened before the map computer asked for the event then: their
// handlers answer the event the map computer sends now.
TEST_F(ComputerObjectTest, AnEventAskedForBeforeOpenIsTheOneInUse) {
    const QTaskEvent event = ComputerObject_GetDrawComputerObjectQTaskEvent();
    ASSERT_NE(event, QTASK_EVENT_NULL);
    EXPECT_STREQ(QTask_GetQTaskEventName(event), "DrawComputerObject");
    EXPECT_STREQ(QTask_GetQTaskEventName(ComputerObject_GetDrawCameraConeQTaskEvent()), "DrawCameraCone");
    EXPECT_NE(QTask_GetHandler(event, ConditionalContainer_GetQTaskType()).pfContext, nullptr);
    EXPECT_NE(QTask_GetHandler(event, AIStationaryGunHolder_GetQTaskType()).pfContext, nullptr);
    EXPECT_NE(QTask_GetHandler(event, ComputerHilight_GetQTaskType()).pfContext, nullptr);
    EXPECT_EQ(ComputerObject_GetDrawComputerObjectQTaskEvent(), event);
}

}  // namespace
