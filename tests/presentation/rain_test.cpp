// Rain and snow: the tick, the spawn rate, drift and wrap, the setters, the
// grid that follows the camera and the layers a queued cell draws.
#include "presentation/rain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/chain_fixture.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// Each test gets a fresh world from World_New(2000); every rain made through New is kept in rains_
// so that TearDown can delete it before the world goes.
class RainTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
    }
    void TearDown() override {
        for (QTask* r : rains_) Rain_Delete(r, world_);
        // Rain_SetEnabled is global, and one case switches it off. Without this reset, drawing
        // would stay off in later tests.
        Rain_SetEnabled(1);
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    Rain* New(int32_t isRain) {
        // New builds a rain when isRain is 1 and snow when it is 0, with extents 8192 and 40960.
        // It starts the task with status 1 and returns the Rain behind that task.
        rains_.push_back(Rain_New(world_, nullptr, isRain, 8192.0, 40960.0));
        Rain_UpdateStatus(rains_.back(), 1);
        return Rain_Get(rains_.back());
    }
    // Tick calls the particle update directly on the task embedded in the rain, n times, without
    // any event dispatch.
    static void Tick(Rain* r, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) Rain_UpdateParticles(&r->tDynCubeObj.tQObj.tQTask);
    }
    static QTask* T(Rain* r) { return &r->tDynCubeObj.tQObj.tQTask; }

    World* world_ = nullptr;
    std::vector<QTask*> rains_;
};

}  // namespace

// A new rain becomes the active rain and the world's first manual object, and deleting it must
// clear both. rains_ is emptied after the manual delete so that TearDown does not delete the rain
// a second time.
TEST_F(RainTest, NewRainIsManualActiveAndAtRest) {
    Rain* r = New(1);
    EXPECT_EQ(Rain_GetActive(), T(r));
    EXPECT_EQ(r->isRegistered, 1);
    EXPECT_EQ(world_->ptFirstManualObj, &r->tDynCubeObj);
    EXPECT_EQ(r->nDensity, 32);
    EXPECT_FLOAT_EQ(r->fAlpha, 0.3125f);
    EXPECT_EQ(r->fTraceExtent, 8192.0 + 40960.0);
    EXPECT_EQ(r->isSnow, 0);
    Rain_Delete(T(r), world_);
    rains_.clear();
    EXPECT_EQ(Rain_GetActive(), nullptr);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

// Intensity reaches 1.0 on the sixtieth tick and returns to 0.0 sixty ticks after status 0. Once
// it is zero, further ticks neither spawn nor move drops, as the unchanged count and first z show.
TEST_F(RainTest, IntensityRampsInSixtyTicksAndAStoppedRainFreezes) {
    Rain* r = New(1);
    Tick(r, 59);
    EXPECT_LT(r->fIntensity, 1.0f);
    Tick(r);
    EXPECT_EQ(r->fIntensity, 1.0f);
    EXPECT_EQ(r->nTick, 180);
    Rain_UpdateStatus(T(r), 0);
    Tick(r, 59);
    EXPECT_GT(r->fIntensity, 0.0f);
    Tick(r);
    EXPECT_EQ(r->fIntensity, 0.0f);
    const int32_t drops = r->nDrops;
    const float z = r->atDrop[0].z;
    Tick(r, 5);
    EXPECT_EQ(r->nDrops, drops);
    EXPECT_EQ(r->atDrop[0].z, z);
    // The alpha byte 0x4F sits above the three 0xFF colour bytes.
    EXPECT_EQ(r->nColour, 0x4FFFFFFFu);  // 0.3125 x 255 = 79
}

// Each tick adds fall/307.2 drops up to the cap of 80. Rain falls 2048 a tick, about 6.67 drops,
// so it fills at tick 12. Snow falls 204.8, about 0.67 drops, so it fills at tick 120. The t <
// 1000 bound ends the loop if spawning stalls.
TEST_F(RainTest, DropsSpawnAtTheFallRateUpToEighty) {
    const struct {
        int32_t isRain;
        float fall;
    } cases[] = {{1, 2048.0f}, {0, 204.8f}};
    for (const auto& c : cases) {
        Rain* r = New(c.isRain);
        for (int32_t t = 1; r->nDrops < RAIN_MAX_DROPS && t < 1000; ++t) {
            Tick(r);
            const double expected = std::min(80.0, t * c.fall / 307.2);
            // A spawn step that the fall meets exactly may wait for the next tick.
            EXPECT_NEAR(r->nDrops, expected, 1.01) << c.isRain << " tick " << t;
        }
        EXPECT_EQ(r->nDrops, RAIN_MAX_DROPS);
        // Every spawned drop lies within one cell in x, uses one of four variants, and has a
        // height within one layer.
        for (int32_t i = 0; i < r->nDrops; ++i) {
            EXPECT_GE(r->atDrop[i].x, 0.0f);
            EXPECT_LE(r->atDrop[i].x, RAIN_CELL);
            EXPECT_LT(r->atDrop[i].nVariant, 4);
            EXPECT_GE(r->atDrop[i].z, 0.0f);
            EXPECT_LT(r->atDrop[i].z, RAIN_LAYER);
        }
        Tick(r, 10);
        EXPECT_EQ(r->nDrops, RAIN_MAX_DROPS);
    }
}

// The cases imply a wrap span of 10895.36: 10890 + 10 = 10900 wraps to 4.64, and 5 - 10 = -5 wraps
// to 10890.36. A wrap in x flips variant bit 0 and a wrap in y flips bit 1, so the second case,
// which wraps both, gets 3.
TEST_F(RainTest, SnowDriftsAndWrapsFlippingItsVariantBits) {
    const struct {
        float x, y, driftX, driftY;
        float wantX, wantY;
        uint8_t wantVariant;
    } cases[] = {
        {10890.0f, 500.0f, 10.0f, 0.0f, 4.64f, 500.0f, 1},
        {5.0f, 3.0f, -10.0f, -8.0f, 10890.36f, 10890.36f, 3},
        {100.0f, 10890.0f, 0.0f, 20.0f, 100.0f, 14.64f, 2},
    };
    for (const auto& c : cases) {
        Rain* r = New(0);
        // A nonzero intensity is needed, because a rain at zero intensity leaves its drops in
        // place.
        r->fIntensity = 0.5f;
        r->nDrops = 1;
        r->fSpawn = -1e6f;  // no new drops
        r->atDrop[0] = RainDrop{c.x, c.y, 100.0f, 5, c.driftX, c.driftY, 0};
        Tick(r);
        EXPECT_NEAR(r->atDrop[0].x, c.wantX, 1e-2f);
        EXPECT_NEAR(r->atDrop[0].y, c.wantY, 1e-2f);
        EXPECT_EQ(r->atDrop[0].nVariant, c.wantVariant);
        // Snow falls 204.8 a tick, which takes z from 100 to below zero, so one layer height is
        // added back. The drift timer counts down from 5 to 4.
        EXPECT_NEAR(r->atDrop[0].z, 100.0f - 204.8f + RAIN_LAYER, 1e-2f);
        EXPECT_EQ(r->atDrop[0].nTimer, 4);
    }
    // A spent timer draws a new drift within the bounds.
    Rain* r = New(0);
    r->fIntensity = 0.5f;
    r->nDrops = 1;
    // A timer of -1 is spent, so the tick draws a new timer in [28, 59) and an x drift of at most
    // 68.3 either way.
    r->atDrop[0] = RainDrop{5000, 5000, 100, -1, 0, 0, 0};
    Tick(r);
    EXPECT_GE(r->atDrop[0].nTimer, 28);
    EXPECT_LT(r->atDrop[0].nTimer, 59);
    EXPECT_LE(std::fabs(r->atDrop[0].fDriftX), 68.3f);
}

// Density is clamped into [1, 32], and alpha and each colour channel into [0, 1]. Removing the
// particles sets the intensity to zero.
TEST_F(RainTest, SettersClamp) {
    Rain* r = New(1);
    const struct {
        int32_t in, out;
    } densities[] = {{0, 1}, {-3, 1}, {40, 32}, {7, 7}};
    for (const auto& c : densities) {
        Rain_SetDensity(T(r), c.in);
        EXPECT_EQ(r->nDensity, c.out) << c.in;
    }
    Rain_SetAlpha(T(r), 1.5f);
    EXPECT_EQ(r->fAlpha, 1.0f);
    Rain_SetAlpha(T(r), -0.5f);
    EXPECT_EQ(r->fAlpha, 0.0f);
    Rain_SetRGB(T(r), 2.0f, 0.5f, -1.0f);
    EXPECT_EQ(r->fRed, 1.0f);
    EXPECT_EQ(r->fGreen, 0.5f);
    EXPECT_EQ(r->fBlue, 0.0f);
    Rain_RemoveParticles(T(r));
    EXPECT_EQ(r->fIntensity, 0.0f);
}

// The first cell is the camera's cell less five in each axis: 30.2 cells gives 25, and -3 gives
// -8. In these cases each ring offset equals the first index modulo 12 (-5 to 7, 25 to 1, -8 to
// 4). Each cell's z is the camera's 10000 less the 40960 extent, and updating the grid resets
// nTick to 0.
TEST_F(RainTest, TheGridWindowFollowsTheCameraAndReachesTheTraceEnd) {
    Rain* r = New(1);
    // The active transform context is global, so it is saved and restored to keep the moved camera
    // out of later tests.
    const TransContext saved = TransContext_tActiveTransContext;
    const struct {
        double x, y;
        int32_t ringX, ringY, firstX, firstY;
    } cases[] = {{0, 0, 7, 7, -5, -5}, {RAIN_CELL * 30.2, -RAIN_CELL * 3, 1, 4, 25, -8}};
    for (const auto& c : cases) {
        TransContext_tActiveTransContext.vCamera = Real64x3{c.x, c.y, 10000.0};
        Rain_UpdateGridPosition(T(r));
        EXPECT_EQ(r->nRingX, c.ringX);
        EXPECT_EQ(r->nRingY, c.ringY);
        EXPECT_EQ(r->isGridValid, 1);
        EXPECT_EQ(r->nTick, 0);
        for (int32_t row = 0; row < RAIN_RING; ++row) {
            for (int32_t column = 0; column < RAIN_RING; ++column) {
                const RainCell& cell = r->aatGrid[r->nRingX + row][r->nRingY + column];
                EXPECT_NEAR(cell.x, (c.firstX + row) * static_cast<double>(RAIN_CELL), 1e-3);
                EXPECT_NEAR(cell.y, (c.firstY + column) * static_cast<double>(RAIN_CELL), 1e-3);
                EXPECT_NEAR(cell.z, 10000.0 - 40960.0, 1e-6);  // nothing hit: the trace's end
                EXPECT_EQ(cell.nOutcode, RAIN_OUTCODE_VISIBLE);
            }
        }
    }
    TransContext_tActiveTransContext = saved;
}

// A drop at height h in a layer is drawn only if the layer bottom plus h lies above the ground.
// With ground at 29576, the top layer draws all three drops. The middle layer draws only the 20000
// and 10000 drops, at 44576 and 34576, and the bottom layer draws none. That gives 2 batches and 5
// drops, and every case counts four quads per drawn drop.
TEST_F(RainTest, ACellDrawsTheDropsAboveItsGroundInEachLayer) {
    Rain* r = New(1);
    Rain_SetDensity(T(r), 4);
    r->nRingX = r->nRingY = 0;
    r->atVariant[0] = RainVariantTable{3, {20000.0f, 10000.0f, 100.0f}};
    r->atVariant[3] = RainVariantTable{1, {5.0f}};
    // Layers from the top have their bottoms at 49152, 24576 and 0.
    const struct {
        double ground, cellXY;
        int32_t enabled, batches, quads;
    } cases[] = {
        {-100.0, 0.5, 1, 3, 3 * 3 * 4},  // ground under every layer: all drops everywhere
        {49152.0 + 15000.0, 0.5, 1, 1, 1 * 4},  // ground inside the top layer
        {49152.0 + 30000.0, 0.5, 1, 0, 0},  // ground above the top layer
        {24576.0 + 5000.0, 0.5, 1, 1 + 1, (3 + 2) * 4},
        {-100.0, 1.5, 1, 3, 3 * 1 * 4},  // an odd cell in x and y: variant 3
        {-100.0, 0.5, 0, 0, 0},  // drawing switched off
    };
    for (const auto& c : cases) {
        // Only [2][2] is raised above -1e9, so its z acts as the cell's ground. [1][1] carries the
        // cell's position, and its parity picks variant 0 or 3.
        for (int32_t i = 1; i <= 2; ++i)
            for (int32_t j = 1; j <= 2; ++j) r->aatGrid[i][j] = RainCell{0, 0, -1e9, 0, 0};
        r->aatGrid[1][1] = RainCell{c.cellXY * RAIN_CELL, c.cellXY * RAIN_CELL, -1e9, 0, 0};
        r->aatGrid[2][2].z = c.ground;
        r->nBatches = r->nQuads = 0;
        Rain_SetEnabled(c.enabled);
        RainSortItem item{T(r), 1, 1, 0.0};
        Rain_SortRenderCallbackVB(&item);
        EXPECT_EQ(r->nBatches, c.batches) << c.ground;
        EXPECT_EQ(r->nQuads, c.quads) << c.ground;
    }
}

// An ENTER event at zero intensity draws nothing, drops the grid and holds no quad buffer. With
// the intensity restored, it traces the grid, allocates quads and files every drop into the
// variant tables, each sorted from highest z down.
TEST_F(RainTest, DrawingTracesTheGridOnlyWhileItRains) {
    Rain* r = New(1);
    Tick(r, 10);
    RenderMode_PushRenderMode(Direct3D_GetRenderMode());
    const float intensity = r->fIntensity;
    r->fIntensity = 0.0f;
    r->isGridValid = 1;
    r->nBatches = 5;
    QTask_TriggerQTaskEvent(T(r), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(r->nBatches, 0);
    EXPECT_EQ(r->isGridValid, 0);
    EXPECT_EQ(r->patQuads, nullptr);
    r->fIntensity = intensity;
    QTask_TriggerQTaskEvent(T(r), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(r->isGridValid, 1);
    ASSERT_NE(r->patQuads, nullptr);
    int32_t drops = 0;
    for (const RainVariantTable& t : r->atVariant) {
        drops += t.nCount;
        for (int32_t i = 1; i < t.nCount; ++i) EXPECT_GE(t.afZ[i - 1], t.afZ[i]);  // highest first
    }
    EXPECT_EQ(drops, r->nDrops);
    RenderMode_PopRenderMode();
}
