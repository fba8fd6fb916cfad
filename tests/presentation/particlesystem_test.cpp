// Particle fields: the cells around the camera, their visibility, and sprite
// particles' fade and size limits.
#include "presentation/particlesystem.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "common/chain_fixture.h"
#include "presentation/picture.h"
#include "presentation/spriteparticle.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// Records each cell handed to the per-cell callback, in order.
std::vector<Real64x3> g_cells;
void CollectCell(QTask*, const Real64x3* cell) { g_cells.push_back(*cell); }
int32_t g_updates = 0;
void CountUpdate(QTask*) { ++g_updates; }

class ParticleTest : public vaq2test::ChainFixture {
protected:
    // The active transform context is saved and restored in TearDown because the tests overwrite
    // it. A zoom of 1e6 lets cells at the sides pass the view test.
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
        saved_ = TransContext_tActiveTransContext;
        TransContext& tc = TransContext_tActiveTransContext;
        tc.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};  // looking up +z
        tc.fZoom = tc.fDerivedScale = 1e6f;
        tc.fScaleX = tc.fScaleY = 320.0f;
        tc.fCentreX = 320.0f;
        tc.fCentreY = 240.0f;
        g_cells.clear();
        g_updates = 0;
    }
    void TearDown() override {
        TransContext_tActiveTransContext = saved_;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    World* world_ = nullptr;
    TransContext saved_;
};

}  // namespace

TEST_F(ParticleTest, CellsSurroundTheCameraCell) {
    const int32_t s = 1024;
    // floor(5000 / 1024) x 1024 = 4096, and likewise 5120 and 6144 for y and z.
    TransContext_tActiveTransContext.vCamera = Real64x3{5000, 6000, 7000};  // cell corner (4096, 5120, 6144)
    for (int32_t n : {2, 3}) {
        g_cells.clear();
        QTask* p = ParticleSystem_New(nullptr, 5, s, 24, n, CountUpdate, CollectCell, world_,
                                      ParticleSystem_GetQTaskType());
        // Each new system links its object into the world as the first manual object, and Delete
        // unlinks it.
        EXPECT_EQ(world_->ptFirstManualObj, &ParticleSystem_Get(p)->tDynCubeObj);
        for (int32_t i = 0; i < 5; ++i) {
            const Real64x3* q = ParticleSystem_GetParticle(ParticleSystem_Get(p), i);
            for (double v : {q->x, q->y, q->z}) {
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, s - 1.0);
                // Every particle starts at whole-number coordinates inside one cell, from 0 to s -
                // 1.
                EXPECT_EQ(v, std::floor(v));
            }
        }
        QTask_TriggerQTaskEvent(p, QTASK_EVENT_ENTER, nullptr);
        const int32_t side = 2 * n - 1;
        // For n = 2 the side is 3, giving 27 cells with k running 2, 1, 0. For n = 3 there are 125
        // cells, with k running from 3 down to -1.
        ASSERT_EQ(static_cast<int32_t>(g_cells.size()), side * side * side) << n;
        std::set<std::tuple<double, double, double>> seen;
        for (const Real64x3& c : g_cells) seen.insert({c.x - 4096, c.y - 5120, c.z - 6144 - s / 2});
        for (int32_t k = n; k > n - side; --k) EXPECT_TRUE(seen.count({k * s, k * s, k * s})) << n << " " << k;
        ParticleSystem_Delete(p);
        EXPECT_EQ(world_->ptFirstManualObj, nullptr);
    }
    // The update callback ran twice in all, once for each system created.
    EXPECT_EQ(g_updates, 2);
}

TEST_F(ParticleTest, CellsBehindTheCameraOrBesideTheViewAreLeftOut) {
    TransContext& tc = TransContext_tActiveTransContext;
    tc.vCamera = Real64x3{0, 0, 0};
    tc.fZoom = tc.fDerivedScale = 1.0f;
    const struct {
        Real64x3 at;
        float radius;
        int32_t visible;
    } cases[] = {
        {{0, 0, -100}, 50, 0},  // wholly behind
        {{0, 0, -100}, 150, 1},  // reaches past the camera plane
        {{0, 0, 1000}, 10, 1},
        {{2000, 0, 1000}, 10, 0},  // beside, past the zoom
        {{0, -2000, 1000}, 10, 0},
        {{1005, 0, 1000}, 10, 1},
    };
    // Zoom 1 makes the side limit a 1:1 slope. (1005, 0, 1000) with radius 10 still counts, but
    // (2000, 0, 1000) does not. A sphere at z -100 counts only once its radius of 150 reaches past
    // the camera plane.
    for (const auto& c : cases) EXPECT_EQ(ParticleSystem_isObjectVisible(&c.at, c.radius), c.visible) << c.at.z;
}

TEST_F(ParticleTest, SpriteParticlesFadeAndSkipTooNearOrTooWideSprites) {
    QSpriteEx sprite{};
    sprite.nFlags = QSPRITEEX_FLAG_QUAD;
    const int32_t s = 4096;
    QTask* p = SpriteParticle_New(nullptr, 1, s, 2, 64, 0, &sprite, nullptr, world_);
    SpriteParticleSystemDynCubeObj* sp = SpriteParticle_Get(p);
    EXPECT_EQ(sp->nFadeDistance, s);  // (n - 2) s is 0 here
    TransContext_tActiveTransContext.vCamera = Real64x3{0, 0, 0};
    SpriteParticle_Update(p);
    EXPECT_EQ(sp->nAlpha, 255);
    Real64x3* particle = ParticleSystem_GetParticle(&sp->tSystem, 0);
    *particle = Real64x3{s / 2.0, s / 2.0, s / 2.0};  // at the cell's centre
    const struct {
        double depth;
        int32_t size, drawn;
    } cases[] = {{1000, 64, 1}, {4096, 64, 0}, {5000, 64, 0}, {0, 64, 0}, {-50, 64, 0}, {10, 64, 0}, {100, 64, 1}};
    for (const auto& c : cases) {
        sp->nSize = c.size;
        // nDrawn is reset so each case shows only its own draw.
        sp->nDrawn = 0;
        const Real64x3 cell{0, 0, c.depth};
        SpriteParticle_Draw(p, &cell);
        EXPECT_EQ(sp->nDrawn, c.drawn) << c.depth;
    }
    // 64 units at depth 10 are 2048 px wide; at depth 100, 204.8 px.
    const Real64x3 cell{0, 0, 1000};
    SpriteParticle_Draw(p, &cell);
    // At depth 1000 the red is 128 - 1000 x 128 / 4096 = 96.75, falling toward 0 at the fade
    // distance of 4096.
    EXPECT_FLOAT_EQ(sprite.atVertices[0].fRed, 128.0f - 1000 * 128 / 4096);
    sp->nAlpha = 0;
    sp->nDrawn = 0;
    SpriteParticle_Draw(p, &cell);
    // With alpha 0, nothing is drawn even at a depth that drew before.
    EXPECT_EQ(sp->nDrawn, 0);
    SpriteParticle_Delete(p);
}
