// Flat sky and flat water: layer scrolling, texture names, dome keyframes,
// the world's water description, and what their drawing hands the render mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "environment/flatsky.h"
#include "environment/flatskykeyframe.h"
#include "environment/flatwater.h"
#include "foundation/qtask.h"
#include "presentation/display.h"
#include "presentation/qvertex.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/skydome.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// One call that reached the strip method: its render flags, its own copy of the vertices, and the
// texture that was active when the call came.
struct Strip {
    int32_t nFlags;
    std::vector<QVertex> tVertices;
    // Read from QVertex_ptActiveTexture at the moment of the call, so it shows which texture was
    // bound while that strip was drawn.
    const Texture* ptTexture;
};
// Filled only by RecordStrip; SetUp and the tests clear it before a draw, so each assertion sees
// just the strips of the last ENTER event.
std::vector<Strip> g_strips;

// Sits in the render mode's strip slot in place of real drawing. It copies the vertices during the
// call, so the record does not depend on the caller's buffer afterwards.
void* RecordStrip(void* argument) {
    const auto* s = static_cast<const QVertexStrip*>(argument);
    g_strips.push_back(Strip{s->nRenderFlags, std::vector<QVertex>(s->ptVertices, s->ptVertices + s->nVertices),
                             QVertex_ptActiveTexture});
    return nullptr;
}

// Gives each test an active world, a recording strip method, a 640 by 480 clip rectangle and a
// level camera at height 0; TearDown undoes all of these in reverse.
class FlatSkyTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(64);
        World_ptActiveWorld = world_;
        g_strips.clear();
        // The active transform and render contexts are globals that Look and the clip fields
        // overwrite, so they are saved here and restored in TearDown to keep later tests
        // unaffected.
        savedTrans_ = TransContext_tActiveTransContext;
        savedRender_ = RenderContext_tActiveRenderContext;
        // From here on, every strip the sky or water draws lands in g_strips instead of being
        // rendered.
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = RecordStrip;
        RenderContext& rc = RenderContext_tActiveRenderContext;
        // The clip half sizes must match the width and height, and the centre (320, 240) must
        // match the one Look sets.
        rc.fClipX = rc.fClipY = 0;
        rc.fClipWidth = 640;
        rc.fClipHeight = 480;
        rc.fClipHalfWidth = 320;
        rc.fClipHalfHeight = 240;
        Look(0.0f, 0.0);
    }
    void TearDown() override {
        // Only root tasks were recorded (see New), and they are deleted newest first.
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) QTask_Delete(*it);
        // The strip slot is emptied before the world goes, so no later draw reaches RecordStrip.
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = nullptr;
        TransContext_tActiveTransContext = savedTrans_;
        RenderContext_tActiveRenderContext = savedRender_;
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // A camera at height z looking along +x, pitched up by the angle (radians);
    // screen x to the right, screen y down, 640 x 480 around (320, 240).
    static void Look(float pitch, double z) {
        TransContext& tc = TransContext_tActiveTransContext;
        const float c = std::cos(pitch), s = std::sin(pitch);
        // At pitch 0 this is {0,-1,0, 0,0,-1, 1,0,0, 0}; the pitch changes only the entries that
        // hold s and c.
        tc.mCamera = Real32x9{0, -1, 0, s, 0, -c, c, 0, s, 0};
        tc.vCamera = Real64x3{0, 0, z};
        // With a scale of 320 around (320, 240), a direction at angle a above the view axis lands
        // 320·tan a above the centre. The water outline test relies on this.
        tc.fScaleX = tc.fScaleY = 320;
        tc.fCentreX = 320;
        tc.fCentreY = 240;
    }
    template <typename T>
    T* New(QTask* parent, QTaskType type) {
        // Child tasks are not kept in tasks_, only root ones. The cast needs the QTask to sit at
        // the start of T, which the Task helpers below walk back to through the nested fields.
        QTask* t = QTask_NewFn(parent, type, nullptr);
        if (!parent) tasks_.push_back(t);
        return reinterpret_cast<T*>(t);
    }
    // The reverse of New's cast: from the object back to its task, so events can be sent to it.
    static QTask* Task(FlatSky* s) { return &s->tDynCubeObj.tQObj.tQTask; }
    static QTask* Task(FlatWater* w) { return &w->tDynCubeObj.tQObj.tQTask; }
    World* world_ = nullptr;
    std::vector<QTask*> tasks_;
    TransContext savedTrans_{};
    RenderContext savedRender_{};
};

TEST_F(FlatSkyTest, LayersScrollByTheirSpeedAndWrapByARemainder) {
    FlatSky* sky = New<FlatSky>(nullptr, FlatSky_GetQTaskType());
    auto* layer = New<FlatLayer>(Task(sky), FlatSkyLayer_GetQTaskType());
    layer->fXSpeed = 0.3f;
    layer->fYSpeed = -0.25f;
    // Offsets start at 0 and gain the speed each tick, then wrap into [0, 1). For x, tick 4 gives
    // 0.9 + 0.3 = 1.2, which becomes 0.2.
    const float xs[] = {0.3f, 0.6f, 0.9f, 0.2f, 0.5f};
    // For y, tick 1 gives 0 − 0.25 = −0.25, which wraps to 0.75. Tick 4 gives 0.25 − 0.25 = 0.
    const float ys[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.75f};
    for (int32_t k = 0; k < 5; ++k) {
        // A RUN event sent to the sky moves its child layer on by one step of its speeds.
        QTask_TriggerQTaskEventNoContext(Task(sky), QTASK_EVENT_RUN);
        EXPECT_NEAR(layer->fXOffset, xs[k], 1e-5f) << "tick " << k + 1;
        EXPECT_NEAR(layer->fYOffset, ys[k], 1e-5f) << "tick " << k + 1;
    }
    // Huge or non-finite speeds end in [0, 1] at once.
    for (float speed : {3.0e30f, -7.25f, NAN, INFINITY}) {
        // The offset going in is whatever the last step left. NaN and infinity still have to leave
        // it inside [0, 1].
        layer->fXSpeed = speed;
        QTask_TriggerQTaskEventNoContext(Task(sky), QTASK_EVENT_RUN);
        EXPECT_GE(layer->fXOffset, 0.0f) << speed;
        EXPECT_LE(layer->fXOffset, 1.0f) << speed;
    }

    // The water's layers scroll the same way.
    FlatWater* water = New<FlatWater>(nullptr, FlatWater_GetQTaskType());
    auto* wl = New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType());
    wl->fXSpeed = -0.4f;
    QTask_TriggerQTaskEventNoContext(Task(water), QTASK_EVENT_RUN);
    // 0 − 0.4 = −0.4 wraps to 0.6, the same rule as the sky's layers.
    EXPECT_NEAR(wl->fXOffset, 0.6f, 1e-6f);
}

TEST_F(FlatSkyTest, SkyTextureNamesMoveUnderTheMissionTextures) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"clouds.tex", "MISSION:textures/clouds.tex"},
        {"art/sky/clouds.tex", "MISSION:textures/clouds.tex"},
        {"c:\\art\\sky\\clouds.tex", "MISSION:textures/clouds.tex"},
        {"MISSION:textures/clouds.tex", "MISSION:textures/clouds.tex"},
    };
    // Directory parts are dropped whether they use slashes, backslashes or a drive, and
    // "MISSION:textures/" goes in front. A name that already carries that prefix stays as it is.
    for (const auto& c : cases) {
        char name[256] = {};
        std::strcpy(name, c.in);
        FlatSkyLayer_FixFilename(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
    // Here 255 'a's plus the terminator fill the whole field, so the prefixed name cannot fit and
    // has to be cut at 255 characters.
    char longName[256];
    std::memset(longName, 'a', sizeof(longName) - 1);
    longName[255] = '\0';
    FlatSkyLayer_FixFilename(longName);
    EXPECT_EQ(std::strlen(longName), 255u);  // cut to the field, never past it

    // A missing texture shows in the name; sky and water paths differ.
    FlatSky* sky = New<FlatSky>(nullptr, FlatSky_GetQTaskType());
    auto* layer = New<FlatLayer>(Task(sky), FlatSkyLayer_GetQTaskType());
    std::strcpy(layer->zTextureFileName, "art/clouds.tex");
    // The update tries to load the texture. The file does not exist, so the name is replaced and
    // isTextureLoaded stays 0.
    vaq2test::UpdateLoaded(&layer->tQTask);
    EXPECT_STREQ(layer->zTextureFileName, "File not found");
    EXPECT_EQ(layer->isTextureLoaded, 0);
    // A second update keeps the "File not found" name rather than rewriting it again.
    vaq2test::UpdateLoaded(&layer->tQTask);
    EXPECT_STREQ(layer->zTextureFileName, "File not found");
}

TEST_F(FlatSkyTest, DomeColoursFollowTheKeyframesAndTheUpdate) {
    FlatSky* sky = New<FlatSky>(nullptr, FlatSky_GetQTaskType());
    // Creating a sky creates its dome, leaves nDrawCallQueue at 0 and links the sky in as the
    // world's first manual object.
    ASSERT_NE(sky->ptSkyDome, nullptr);
    EXPECT_EQ(sky->tDynCubeObj.nDrawCallQueue, 0);
    EXPECT_EQ(world_->ptFirstManualObj, &sky->tDynCubeObj);
    // Without keyframes a time keeps the sky's own colours.
    FlatSky_SetTime(9.0f);
    EXPECT_FLOAT_EQ(sky->vTop.x, 0.19f);
    EXPECT_FLOAT_EQ(sky->fSkyTime, 9.0f);

    auto* early = New<FlatSkyKeyframe>(Task(sky), FlatSkyKeyframe_GetQTaskType());
    auto* late = New<FlatSkyKeyframe>(Task(sky), FlatSkyKeyframe_GetQTaskType());
    early->fTime = 6;
    early->vTop = Real32x3{0, 0, 0};
    late->fTime = 18;
    late->vTop = Real32x3{1, 0.5f, 0};
    const struct {
        float t, top;
    } cases[] = {{1, 0}, {6, 0}, {9, 0.25f}, {12, 0.5f}, {18, 1}, {23, 1}};
    for (const auto& c : cases) {
        FlatSky_SetTime(c.t);
        EXPECT_FLOAT_EQ(sky->vTop.x, c.top) << c.t;
        // Dome colour 0 follows vTop.x at every time.
        EXPECT_FLOAT_EQ(sky->ptSkyDome->atColour[0].x, c.top) << c.t;
    }

    sky->vFogColour = Real32x3{1.0f, 0.5f, 0.0f};
    sky->isSnapColours = 1;
    sky->vMiddle1 = Real32x3{0.1f, 0.2f, 0.3f};
    sky->vMiddle2 = Real32x3{0.9f, 0.9f, 0.9f};
    sky->fDomeAngle = 90;
    // One update copies the fog colour into the display background, snaps middle colour 2 to
    // middle colour 1, and passes the dome angle on to the dome.
    vaq2test::UpdateLoaded(Task(sky));
    int32_t rgb[3];
    Display_GetBackgroundColour(rgb);
    // The colours scale to 0..255 and are cut down, not rounded: 1 gives 255, 0.5 gives 127.5 and
    // so 127, and 0 gives 0.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 127);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_FLOAT_EQ(sky->vMiddle2.y, 0.2f);  // snapped to middle colour 1
    EXPECT_FLOAT_EQ(sky->ptSkyDome->atColour[3].y, 0.2f);
    // An fDomeAngle of 90 reaches the dome as fHalfAngle π/2, which is 90 degrees in radians.
    EXPECT_NEAR(sky->ptSkyDome->fHalfAngle, REAL32_PI_HALF, 1e-6f);

    // The sky is taken out of tasks_ first so TearDown does not delete it a second time.
    std::erase(tasks_, Task(sky));
    QTask_Delete(Task(sky));
    // Deleting the sky unlinks it from the world's manual objects and clears the active dome.
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
    EXPECT_EQ(SkyDome_GetActive(), nullptr);
}

TEST_F(FlatSkyTest, CloudsFadeIntoTheFogOnlyWhenThereIsFog) {
    FlatSky* sky = New<FlatSky>(nullptr, FlatSky_GetQTaskType());
    auto* layer = New<FlatLayer>(Task(sky), FlatSkyLayer_GetQTaskType());
    layer->fAlpha = 1.0f;
    Look(0.1f, 0);  // slightly up: the cloud plane's far edge is on the screen
    sky->fFogAmount = 0.0f;
    QTask_TriggerQTaskEvent(Task(sky), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_strips.size(), 1u);
    EXPECT_EQ(g_strips[0].nFlags, 0x41480008);
    ASSERT_EQ(g_strips[0].tVertices.size(), 26u);
    // With no fog, every vertex keeps the layer's alpha of 1.
    for (const QVertex& v : g_strips[0].tVertices) EXPECT_EQ(v.fAlpha, 1.0f);

    sky->fFogAmount = 1.0f;  // the fade starts at 0.1 m
    g_strips.clear();
    QTask_TriggerQTaskEvent(Task(sky), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_strips.size(), 1u);
    float least = 1.0f;
    // Finds the lowest alpha over the strip, which belongs to the far, fogged edge.
    for (const QVertex& v : g_strips[0].tVertices) least = std::min(least, v.fAlpha);
    EXPECT_LT(least, 0.5f);  // towards the far edge the clouds are fog

    // Looking down at the ground only the dome is drawn.
    Look(-1.55f, 0);
    g_strips.clear();
    QTask_TriggerQTaskEvent(Task(sky), QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(g_strips.empty());
}

TEST_F(FlatSkyTest, FlatWaterPublishesTheWorldsWater) {
    // Before any FlatWater exists, the world has no water.
    EXPECT_EQ(World_GetWater(world_), nullptr);
    FlatWater* water = New<FlatWater>(nullptr, FlatWater_GetQTaskType());
    // Creating a FlatWater publishes the shared FlatWater_tWorldWater, which starts at height 5.0.
    ASSERT_EQ(World_GetWater(world_), &FlatWater_tWorldWater);
    EXPECT_EQ(FlatWater_tWorldWater.fHeight, 5.0);
    water->fHeight = 1.1;  // follows "Z Pos" only after an update
    EXPECT_EQ(FlatWater_tWorldWater.fHeight, 5.0);
    vaq2test::UpdateLoaded(Task(water));
    EXPECT_NEAR(FlatWater_tWorldWater.fHeight, 1.1, 1e-6);  // kept at Real32 precision
    EXPECT_EQ(FlatWater_tWorldWater.vColour.x, 0.0f);  // no layers: black

    auto* a = New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType());
    auto* b = New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType());
    a->vColour = Real32x3{1, 0, 0.5f};
    b->vColour = Real32x3{0, 0, 0.5f};
    // Fog components are clamped into [0, 1] at the update: 2 becomes 1 and −1 becomes 0.
    water->vFogColour = Real32x3{2, -1, 0.5f};
    vaq2test::UpdateLoaded(Task(water));
    // The mean of the two layers: x = (1 + 0) / 2 = 0.5 and z = (0.5 + 0.5) / 2 = 0.5.
    EXPECT_FLOAT_EQ(FlatWater_tWorldWater.vColour.x, 0.5f);
    EXPECT_FLOAT_EQ(FlatWater_tWorldWater.vColour.z, 0.5f);
    EXPECT_EQ(water->vFogColour.x, 1.0f);
    EXPECT_EQ(water->vFogColour.y, 0.0f);

    // A water layer's name keeps its directories under "LOCAL:".
    std::strcpy(a->zTextureFileName, "art/sea.tex");
    // The update is sent to the layer itself, not to the water.
    vaq2test::UpdateLoaded(&a->tQTask);
    EXPECT_STREQ(a->zTextureFileName, "File not found");

    // Same ordering as in the sky test: out of tasks_ first, then deleted once.
    std::erase(tasks_, Task(water));
    QTask_Delete(Task(water));
    // Deleting the water takes it off the world again and unlinks its manual object.
    EXPECT_EQ(World_GetWater(world_), nullptr);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

// The water's colour is the mean of its layers' colours, the sum divided by
// the count under the program's rounding: three white layers give white, where
// a product with the rounded third would give 0.99999994.
TEST_F(FlatSkyTest, FlatWaterColourIsTheMeanDividedByTheLayerCount) {
    FlatWater* water = New<FlatWater>(nullptr, FlatWater_GetQTaskType());
    const Real32x3 colours[] = {{1, 0.1f, 0.3f}, {1, 0.2f, 0.3f}, {1, 0.7f, 0.3f}};
    for (const Real32x3& c : colours) New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType())->vColour = c;
    vaq2test::UpdateLoaded(Task(water));
    // Three ones sum to exactly 3, and 3 / 3 is exactly 1.
    EXPECT_EQ(FlatWater_tWorldWater.vColour.x, 1.0f);
    EXPECT_EQ(FlatWater_tWorldWater.vColour.y, 0x1.555554p-2f);  // (0.1 + 0.2 + 0.7) / 3
    EXPECT_EQ(FlatWater_tWorldWater.vColour.z, 0x1.333334p-2f);  // (0.3 + 0.3 + 0.3) / 3
}

TEST_F(FlatSkyTest, FlatWaterDrawsEachLayerAndFogsOverTheLastOnly) {
    FlatWater* water = New<FlatWater>(nullptr, FlatWater_GetQTaskType());
    water->fHeight = 0.0;
    QTask_TriggerQTaskEvent(Task(water), QTASK_EVENT_ENTER, nullptr);
    // With no layers, an ENTER event draws nothing at all.
    EXPECT_TRUE(g_strips.empty());  // no layers

    New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType());
    for (double z : {0.0, 400.0, -400.0}) {  // the eye within 0.1 m of the plane
        // Each eye height is checked with the same pitch of −0.2, looking down at the plane.
        Look(-0.2f, z);
        QTask_TriggerQTaskEvent(Task(water), QTASK_EVENT_ENTER, nullptr);
        EXPECT_TRUE(g_strips.empty()) << z;
    }
    Look(-0.2f, 2.0 * 4096);
    QTask_TriggerQTaskEvent(Task(water), QTASK_EVENT_ENTER, nullptr);
    // One layer gives its own textured strip followed by a fog strip drawn with no texture.
    ASSERT_EQ(g_strips.size(), 2u);
    EXPECT_EQ(g_strips[0].nFlags, 0x51420000);
    EXPECT_EQ(g_strips[1].nFlags, 0x51400000);
    EXPECT_EQ(g_strips[1].ptTexture, nullptr);

    // A second layer adds a second textured strip. The fog strip still comes once, and last.
    New<FlatLayer>(Task(water), FlatWaterLayer_GetQTaskType());
    g_strips.clear();
    QTask_TriggerQTaskEvent(Task(water), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_strips.size(), 3u);
    EXPECT_EQ(g_strips[0].nFlags, 0x51420000);
    EXPECT_EQ(g_strips[1].nFlags, 0x51420000);
    EXPECT_EQ(g_strips[2].nFlags, 0x51400000);

    // The outline: left and right point on every level, ordered by y, inside
    // the screen, and below the far edge (just under the horizon, which a
    // camera pitched down by 0.2 sees 320 tan 0.2 above the centre).
    const std::vector<QVertex>& v = g_strips[0].tVertices;
    // Vertices come in left and right pairs, one pair per level, so the count is even and at least
    // two levels are present.
    ASSERT_GE(v.size(), 4u);
    ASSERT_EQ(v.size() % 2, 0u);
    for (size_t i = 0; i < v.size(); i += 2) {
        EXPECT_EQ(v[i].fY, v[i + 1].fY);
        EXPECT_LE(v[i].fX, v[i + 1].fX);
        if (i) {
            EXPECT_LT(v[i - 2].fY, v[i].fY);
        }
        EXPECT_GE(v[i].fX, 0.0f);
        EXPECT_LE(v[i + 1].fX, 640.0f);
        // 320 × tan 0.2 ≈ 64.9, so every level has to lie below y ≈ 175.1.
        EXPECT_GT(v[i].fY, 240.0f - 320.0f * std::tan(0.2f));
    }
    // The last level is the screen's bottom edge.
    EXPECT_FLOAT_EQ(v.back().fY, 480.0f);
}

}  // namespace
