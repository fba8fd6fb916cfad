// Lens flares, drawn into a recording render mode: the switch, the smoothed
// visibility of the sun, the items' places on the flare line, their quads,
// the sun taken from a directional light, and the world's manual list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "environment/dirlighttask.h"
#include "level/level.h"
#include "presentation/lighting/lensflareqtask.h"
#include "presentation/rendercontext.h"
#include "presentation/strip_recorder.h"
#include "presentation/texture.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

using striptest::gStrips;

// Each test gets a fresh active world and saved copies of the transform and render contexts, which
// TearDown puts back.
class LensflareTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(64);
        World_ptActiveWorld = world_;
        savedTrans_ = TransContext_tActiveTransContext;
        savedRender_ = RenderContext_tActiveRenderContext;
        // A camera at the origin looking along +z onto a 640 x 480 display.
        TransContext& tc = TransContext_tActiveTransContext;
        // The scales and centres map a view direction (x, y, z) to screen (320 + 320x/z, 240 +
        // 240y/z). For example (-0.5, -0.5, 1) lands at (160, 120).
        tc.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        tc.vCamera = Real64x3{0, 0, 0};
        tc.fScaleX = 320.0f;
        tc.fScaleY = 240.0f;
        tc.fCentreX = 320.0f;
        tc.fCentreY = 240.0f;
        RenderContext& rc = RenderContext_tActiveRenderContext;
        rc.fOriginX = rc.fOriginY = 0.0f;
        rc.fEndX = 640.0f;
        rc.fEndY = 480.0f;
    }
    void TearDown() override {
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) QTask_Delete(*it);
        TransContext_tActiveTransContext = savedTrans_;
        RenderContext_tActiveRenderContext = savedRender_;
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // The sun's screen point is (160, 120): its mirrored point (480, 360).
    Lensflare* NewFlare(Real32x3 direction = {-0.5f, -0.5f, 1.0f}) {
        QTask* t = QTask_NewFn(nullptr, LensflareQTask_GetQTaskType(), nullptr);
        tasks_.push_back(t);
        auto* f = reinterpret_cast<Lensflare*>(t);
        f->vDirection = direction;
        return f;
    }
    // Every item is size 10 with colour (1, 0.5, 0.25). An item without a texture is never drawn,
    // which lets a test count strips.
    LensflareItem* NewItem(Lensflare* f, float place, bool mirror, bool textured = true) {
        QTask* t = QTask_NewFn(&f->tDynCubeObj.tQObj.tQTask, LensflareItemQTask_GetQTaskType(), nullptr);
        auto* i = reinterpret_cast<LensflareItem*>(t);
        i->fPosition = place;
        i->isMirror = mirror ? 1 : 0;
        i->fSize = 10.0f;
        i->vColour = Real32x3{1.0f, 0.5f, 0.25f};
        if (textured) i->ptTexture = &texture_;
        return i;
    }
    // One ENTER event both moves the flare's intensity and records its strips, as the tests read
    // both after each Enter.
    static void Enter(Lensflare* f) {
        QTask_TriggerQTaskEvent(&f->tDynCubeObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    }
    World* world_ = nullptr;
    TransContext savedTrans_{};
    RenderContext savedRender_{};
    Texture texture_{};
    std::vector<QTask*> tasks_;
};

// While flares are off, ENTER changes neither the intensity nor the strips. Any nonzero value,
// such as 7, turns them on, and then the visible sun moves 0.5 to 0.5*0.8 + 0.2 = 0.6.
TEST_F(LensflareTest, DisabledFlaresLeaveTheIntensityAndDrawNothing) {
    striptest::StripRecorder recorder;
    Lensflare* f = NewFlare();
    NewItem(f, 0.5f, false);
    f->fIntensity = 0.5f;
    EXPECT_EQ(LensflareQTask_IsLensflaresEnabled(), 1);
    LensflareQTask_EnableLensflares(0);
    EXPECT_EQ(LensflareQTask_IsLensflaresEnabled(), 0);
    Enter(f);
    EXPECT_FLOAT_EQ(f->fIntensity, 0.5f);
    EXPECT_TRUE(gStrips.empty());
    LensflareQTask_EnableLensflares(7);
    Enter(f);
    EXPECT_FLOAT_EQ(f->fIntensity, 0.5f * 0.8f + 0.2f) << "visible: the intensity moves towards 1";
    EXPECT_EQ(gStrips.size(), 1u);
}

// A sun behind the camera multiplies the intensity by 0.8 each event. 0.8^20 is about 0.0115 and
// 0.8^21 about 0.0092, so the loop stops after 21; the 100 cap only guards against a loop that
// never ends.
TEST_F(LensflareTest, ASunBehindTheCameraDecaysTheIntensityAndDrawsNoItems) {
    striptest::StripRecorder recorder;
    Lensflare* f = NewFlare({0.0f, 0.0f, -1.0f});
    NewItem(f, 0.5f, true);
    f->fIntensity = 1.0f;
    int32_t frames = 0;
    while (f->fIntensity >= 0.01f && frames < 100) {
        const float before = f->fIntensity;
        Enter(f);
        EXPECT_FLOAT_EQ(f->fIntensity, before * 0.8f);
        ++frames;
    }
    EXPECT_EQ(frames, 21) << "0.8^21 is the first power below 0.01";
    EXPECT_TRUE(gStrips.empty()) << "no screen point, no flare line";

    // In front but too near (depth below 10000): invisible, yet drawn at the
    // sun's point while the intensity lasts.
    Lensflare* near = NewFlare({0.0f, 0.0f, 1e-5f});
    NewItem(near, 0.0f, false);
    near->fIntensity = 1.0f;
    Enter(near);
    EXPECT_FLOAT_EQ(near->fIntensity, 0.8f);
    ASSERT_EQ(gStrips.size(), 1u);
    EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fX, 320.0f);
    EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fY, 240.0f);

    // Off the display area: invisible too.
    Lensflare* aside = NewFlare({2.0f, 0.0f, 1.0f});
    aside->fIntensity = 0.5f;
    NewItem(aside, 0.0f, false);
    Enter(aside);
    EXPECT_FLOAT_EQ(aside->fIntensity, 0.4f);
}

// An item at place p sits at sun + p*(mirror - sun). For p = 0.25 that is 160 + 0.25*320 = 240 and
// 120 + 0.25*240 = 180. With intensity 0.2, the colour (1, 0.5, 0.25) becomes (0.2, 0.1, 0.05) at
// alpha 1.
TEST_F(LensflareTest, ItemsSitOnTheLineFromTheSunThroughTheCentre) {
    striptest::StripRecorder recorder;
    Lensflare* f = NewFlare();
    const struct {
        float place, x, y;
    } cases[] = {{0.0f, 160, 120}, {0.5f, 320, 240}, {1.0f, 480, 360}, {0.25f, 240, 180}};
    for (const auto& c : cases) NewItem(f, c.place, false);
    NewItem(f, 0.5f, false, false);  // no texture: draws nothing
    Enter(f);
    EXPECT_FLOAT_EQ(f->fIntensity, 0.2f) << "from 0 towards a clear sun";
    ASSERT_EQ(gStrips.size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        const striptest::Strip& s = gStrips[n];
        EXPECT_EQ(s.nFlags, LENSFLARE_ITEM_RENDER_FLAGS);
        EXPECT_EQ(s.nList, -1);
        ASSERT_EQ(s.atVertex.size(), 4u);
        const QVertex& v = s.atVertex[0];
        EXPECT_FLOAT_EQ(v.fX, cases[n].x) << "place " << cases[n].place;
        EXPECT_FLOAT_EQ(v.fY, cases[n].y) << "place " << cases[n].place;
        EXPECT_FLOAT_EQ(s.atVertex[3].fX, cases[n].x + 9.9f);
        EXPECT_FLOAT_EQ(s.atVertex[3].fY, cases[n].y + 9.9f);
        EXPECT_FLOAT_EQ(v.fZ, LENSFLARE_ITEM_DEPTH);
        EXPECT_FLOAT_EQ(v.fU, 0.01f);
        EXPECT_FLOAT_EQ(s.atVertex[3].fV, 0.99f);
        EXPECT_FLOAT_EQ(v.fAlpha, 1.0f);
        EXPECT_FLOAT_EQ(v.fRed, 0.2f);
        EXPECT_FLOAT_EQ(v.fGreen, 0.1f);
        EXPECT_FLOAT_EQ(v.fBlue, 0.05f);
    }
}

// A mirrored item draws four quads that all start at the point with U 0.01. Their far corners lie
// 9.9 away on each side: 320 ± 9.9 and 240 ± 9.9.
TEST_F(LensflareTest, AMirroredItemDrawsItsQuarterFourTimesAroundThePoint) {
    striptest::StripRecorder recorder;
    Lensflare* f = NewFlare();
    NewItem(f, 0.5f, true);
    Enter(f);
    ASSERT_EQ(gStrips.size(), 4u);
    std::vector<std::pair<float, float>> far;  // each quad's corner away from the point
    for (const striptest::Strip& s : gStrips) {
        EXPECT_FLOAT_EQ(s.atVertex[0].fX, 320.0f);
        EXPECT_FLOAT_EQ(s.atVertex[0].fY, 240.0f);
        EXPECT_FLOAT_EQ(s.atVertex[0].fU, 0.01f) << "the flare's centre at the point in every quad";
        EXPECT_FLOAT_EQ(s.atVertex[3].fU, 0.99f);
        far.emplace_back(s.atVertex[3].fX, s.atVertex[3].fY);
    }
    // Sorting makes the check independent of the order the four quads are drawn in.
    std::sort(far.begin(), far.end());
    const std::vector<std::pair<float, float>> want = {
        {310.1f, 230.1f}, {310.1f, 249.9f}, {329.9f, 230.1f}, {329.9f, 249.9f}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(far[i].first, want[i].first, 1e-3f) << i;
        EXPECT_NEAR(far[i].second, want[i].second, 1e-3f) << i;
    }
}

// A flare under a directional light copies its direction and front colour on update. Through
// nDirlightID it copies only when the id names a directional-light task. An unknown id, or one
// naming another flare, leaves the flare's own direction.
TEST_F(LensflareTest, TheSunComesFromTheParentOrTheNamedDirectionalLight) {
    QTask* sun = QTask_NewFn(nullptr, DirlightQTask_GetQTaskType(), nullptr);
    tasks_.push_back(sun);
    auto* d = reinterpret_cast<Dirlight*>(sun);
    d->vDirection = Real32x3{0.0f, 0.6f, 0.8f};
    d->vFrontColour = Real32x3{0.9f, 0.8f, 0.7f};
    QTask* t = QTask_NewFn(sun, LensflareQTask_GetQTaskType(), nullptr);
    auto* f = reinterpret_cast<Lensflare*>(t);
    vaq2test::UpdateLoaded(t);
    EXPECT_FLOAT_EQ(f->vDirection.y, 0.6f);
    EXPECT_FLOAT_EQ(f->vColour.z, 0.7f);

    Lensflare* g = NewFlare({1.0f, 0.0f, 0.0f});
    g->nDirlightID = 77;
    vaq2test::UpdateLoaded(&g->tDynCubeObj.tQObj.tQTask);
    EXPECT_FLOAT_EQ(g->vDirection.x, 1.0f) << "no task of that id: its own";
    // t is the first flare, so the id names a task of the wrong type.
    Level_DefineQTaskID(77, t);  // a task that is no directional light
    vaq2test::UpdateLoaded(&g->tDynCubeObj.tQObj.tQTask);
    EXPECT_FLOAT_EQ(g->vDirection.x, 1.0f);
    Level_ClearQTaskID(77);
    Level_DefineQTaskID(77, sun);
    vaq2test::UpdateLoaded(&g->tDynCubeObj.tQObj.tQTask);
    EXPECT_FLOAT_EQ(g->vDirection.z, 0.8f);
    EXPECT_FLOAT_EQ(g->vColour.x, 0.9f);
    Level_ClearQTaskID(77);
}

// Sprite indices clamp into 0..9: 12 becomes 9, -3 becomes 0 and 4 stays. The update clears
// ptTexture even though NewItem set one, because no flare sprite is loaded. A missing sprite path
// leaves sprite 0 without a texture as well.
TEST_F(LensflareTest, AnItemsSpriteIndexIsClampedAndWithoutLoadedSpritesItHasNoTexture) {
    Lensflare* f = NewFlare();
    LensflareItem* item = NewItem(f, 0.0f, true);
    EXPECT_FLOAT_EQ(NewItem(f, 0, true, false)->fSize, 10.0f);
    for (const auto& c : {std::pair<int32_t, int32_t>{12, 9}, {-3, 0}, {4, 4}}) {
        item->nSpriteIndex = c.first;
        vaq2test::UpdateLoaded(&item->tQTask);
        EXPECT_EQ(item->nSpriteIndex, c.second);
        EXPECT_EQ(item->ptTexture, nullptr) << "no flare sprite is loaded";
    }
    LensflareItemQTask_InitResources("LOCAL:common/textures/nosuchflare");
    EXPECT_EQ(LensflareItemQTask_GetSpriteTexture(0), nullptr);
    LensflareItemQTask_DeinitResources();
}

// A new flare heads its world's manual list and points back at the world. It is taken out of
// tasks_ first, because it is deleted here, and deletion empties the list.
TEST_F(LensflareTest, AFlareStaysOnItsWorldsManualListUntilDeleted) {
    Lensflare* f = NewFlare();
    EXPECT_EQ(world_->ptFirstManualObj, &f->tDynCubeObj);
    EXPECT_EQ(f->ptWorld, world_);
    tasks_.pop_back();
    QTask_Delete(&f->tDynCubeObj.tQObj.tQTask);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

}  // namespace
