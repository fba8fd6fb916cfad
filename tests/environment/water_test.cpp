// Water: the surface of layers and ripples, the under-water test, the flat
// trace, the run of each tick, and what swimmers, bullets and explosions do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "environment/water.h"
#include "foundation/file.h"
#include "foundation/objectvector.h"
#include "foundation/qtask.h"
#include "game/flow.h"
#include "level/gamematerial.h"
#include "level/parameterlist.h"
#include "world/physicsobjhit.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


// Each test gets a new world with material_ defined in the water material slot. The fixture owns
// every water it creates, so TearDown can delete them before the world goes.
class WaterTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        // The chain fixture comes up first and the world second, which is the reverse of the order
        // TearDown takes them down in.
        ChainFixture::SetUp();
        world_ = World_New(3500);
        // New waters take their world from this global; the defaults test expects ptWorld to equal
        // world_, so this must be set before any NewWater call.
        World_ptActiveWorld = world_;
        World_DefineMaterial(world_, WATER_MATERIAL_SLOT, &material_);
        // Layer phases move with Timer_nTicks, so it is reset here to make surface heights
        // repeatable from one test to the next.
        Timer_nTicks = 0;
    }
    void TearDown() override {
        // Waters are deleted while the world still exists; only after that is the active-world
        // pointer cleared and the world itself deleted.
        for (QTask* t : tasks_) QTask_Delete(t);
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // NewWater casts the new task straight to Water, so that cast and this member path both assume
    // the task lies at the start of the Water.
    static QTask* Task(Water* w) { return &w->tDynCubeObj.tQObj.tQTask; }
    // Position and size are written before the loaded update runs so that the update sees them.
    // The defaults test shows the object position copied from vPosition and its radius set to
    // fSize times 4096.
    Water* NewWater(Real64x3 position = {0, 0, 0}, float size = 10.0f) {
        QTask* task = QTask_NewFn(nullptr, Water_GetQTaskType(), nullptr);
        tasks_.push_back(task);
        Water* w = reinterpret_cast<Water*>(task);
        w->vPosition = position;
        w->fSize = size;
        // This first update also looks for the water's resource, which is why the defaults test
        // expects isResourcePending to be 0 afterwards.
        vaq2test::UpdateLoaded(task);
        return w;
    }
    static WaterLayer* NewLayer(Water* w, float frequency, float amplitude, float speed = 1.0f, float angle = 0.0f) {
        // A layer is a child task of its water. Creation order matters because only the first four
        // usable layers are used.
        QTask* task = QTask_NewFn(Task(w), WaterLayer_GetQTaskType(), nullptr);
        auto* l = reinterpret_cast<WaterLayer*>(task);
        l->fFrequency = frequency;
        l->fAmplitude = amplitude;
        l->fSpeed = speed;
        l->fAngle = angle;
        vaq2test::UpdateLoaded(task);
        return l;
    }
    void Delete(Water* w) {
        // The task is taken out of tasks_ before deletion so TearDown does not delete it a second
        // time.
        std::erase(tasks_, Task(w));
        QTask_Delete(Task(w));
    }
    static void Run(Water* w, int32_t ticks = 1) {
        // Each RUN event advances the water by one tick; after 151 runs the ripple test sees nTick
        // equal to 151.
        for (int32_t k = 0; k < ticks; ++k) QTask_TriggerQTaskEventNoContext(Task(w), QTASK_EVENT_RUN);
    }
    // Height of the water's surface at a point relative to it.
    static float Height(Water* w, float x, float y, Real32x3* normal = nullptr) {
        // The vertex parameters are globals set from one water at a time. Because they are
        // reloaded on every call, Height can switch between waters, and tests can read
        // Water_nActiveLayers and Water_vActiveSampleScale afterwards.
        Water_SetVertexFunctionParameters(w);
        float h;
        // The index starts at -5 so that the check below proves the vertex function wrote 0 into
        // it.
        int32_t index = -5;
        Real32x3 n;
        Water_VertexFunction(&h, &index, &n, x, y, 0.0f, 0.0f);
        EXPECT_EQ(index, 0);
        if (normal) *normal = n;
        return h;
    }
    // Ripples and splashes live in per-water QObjectVectors; these helpers count them and cast
    // their elements.
    static uint32_t Waves(const Water* w) { return QObjectVector_GetSize(w->ptWaves); }
    static WaterWave* Wave(const Water* w, uint32_t i) {
        return static_cast<WaterWave*>(QObjectVector_GetElement(w->ptWaves, i));
    }
    static uint32_t Splashes(const Water* w) { return QObjectVector_GetSize(w->ptSplashes); }
    static WaterSplash* Splash(const Water* w, uint32_t i) {
        return static_cast<WaterSplash*>(QObjectVector_GetElement(w->ptSplashes, i));
    }
    // A bullet hitting the water at the position.
    static void Bullet(Water* w, Real64x3 at, float strength) {
        // A trace result is faked with the water as the hit object and the given point as the hit
        // point. No index is passed (-1) and the last argument is 0, so the effect has to find the
        // water through ptHitObject.
        TraceLinesResult hit{};
        hit.ptHitObject = Task(w);
        hit.vHitPoint = at;
        hit.isHit = 1;
        Water_GunShotEffect(&at, &hit, strength, nullptr, -1, 0);
    }

    World* world_ = nullptr;
    GameMaterial material_{};
    std::vector<QTask*> tasks_;
};

// Here 4096 units make one metre: a size of 4 gives an object radius of 4 × 4096. Indices past the
// end of the list, or below zero, return nullptr.
TEST_F(WaterTest, ANewWaterHasItsDefaultsTheWaterGroupAndJoinsTheListAndTheWorld) {
    Water* w = NewWater({5 * M, 6 * M, -1 * M}, 4.0f);
    EXPECT_EQ(w->tDynCubeObj.nDrawCallQueue, 14);
    EXPECT_EQ(w->ptWorld, world_);
    EXPECT_FLOAT_EQ(w->fAbsorption, 3.5f);
    EXPECT_FLOAT_EQ(w->vDiffuse.x, 0.1f);
    EXPECT_FLOAT_EQ(w->fFadeout, 0.005f);
    EXPECT_EQ(w->nEnvmapResolution, 128);
    EXPECT_EQ(w->isCubemap, 1);
    EXPECT_EQ(w->aisInclude[0], 1);
    EXPECT_EQ(w->aisInclude[1], 0);
    EXPECT_EQ(w->isResourcePending, 0);  // the first update looked for the resource
    EXPECT_FLOAT_EQ(w->fPhaseOffset, 8.0f * 4096.0f);
    EXPECT_FLOAT_EQ(w->fFadeFactor, 0.005f / 4096.0f);
    EXPECT_FLOAT_EQ(w->fUVFactor, 1.0f / 4096.0f);
    EXPECT_EQ(QTask_GetQTaskTypeGroup(Water_GetQTaskType()) & WATER_QTASK_GROUP, WATER_QTASK_GROUP);
    EXPECT_TRUE(DynCubeObj_IsRegistered(Task(w)));
    EXPECT_DOUBLE_EQ(w->tDynCubeObj.tQObj.vPosition.x, 5 * M);
    EXPECT_FLOAT_EQ(w->tDynCubeObj.tQObj.fRadius, 4.0f * 4096.0f);
    ASSERT_EQ(Water_GetNumWaters(), 1);
    EXPECT_EQ(Water_GetWater(0), w);
    EXPECT_EQ(Water_GetWater(1), nullptr);
    EXPECT_EQ(Water_GetWater(-1), nullptr);
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(Task(w), ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    // The water answers the parameter-list event by filling in a list with 30 entries.
    EXPECT_EQ(list->nCount, 30);
}

TEST_F(WaterTest, ALayerRunsAlongItsAngleWithTheSineOfItsWaveNumber) {
    Water* along = NewWater({0, 0, 0}, 50.0f);
    // With an angle of 90 the wave varies along x; with an angle of 0 it varies along y, which is
    // why the across water is sampled with x moved into the y argument.
    NewLayer(along, 8.0f, 0.5f, 1.0f, 90.0f);
    Water* across = NewWater({0, 0, 0}, 50.0f);
    NewLayer(across, 8.0f, 0.5f, 1.0f, 0.0f);
    // This is the wave number for an 8 m wave length: 2π divided by 8 × 4096 units.
    const double k = 6.2831855 / (8.0 * 4096.0);
    for (const float x : {0.0f, 3000.0f, 7777.0f}) {
        // The expected phase is shifted by 100 m. That is 12.5 wave lengths, so the shift flips
        // the sign of the sine.
        const double expected = 0.5 * 4096.0 * std::sin((x + 100.0 * 4096.0) * k);
        EXPECT_NEAR(Height(along, x, 0.0f), expected, 2.0) << x;
        // Moving across the wave changes nothing.
        EXPECT_NEAR(Height(along, x, 9000.0f), Height(along, x, 0.0f), 0.5) << x;
        EXPECT_NEAR(Height(across, 0.0f, x), expected, 2.0) << x;
        EXPECT_NEAR(Height(across, 9000.0f, x), Height(across, 0.0f, x), 0.5) << x;
    }
    // The wave travels with the game's ticks: 60 ticks are one unit of time.
    const float before = Height(along, 1000.0f, 0.0f);
    Timer_nTicks = 30;
    // Thirty ticks at a speed of 1, with 60 ticks to one unit of time, add 0.5 radians to the
    // phase.
    const double later = 0.5 * 4096.0 * std::sin((1000.0 + 100.0 * 4096.0) * k + 0.5);
    EXPECT_NEAR(Height(along, 1000.0f, 0.0f), later, 2.0);
    EXPECT_NE(Height(along, 1000.0f, 0.0f), before);
    // The normal leans against the slope.
    Timer_nTicks = 0;
    Real32x3 n;
    const float phase0 = static_cast<float>((0.0 + 100.0 * 4096.0) * k);
    // On the falling side.
    const float x = (REAL32_PI / 2.0f - phase0 + 2.0f * REAL32_PI * 60.0f) / static_cast<float>(k) + 2048.0f;
    Height(along, x, 0.0f, &n);
    EXPECT_GT(n.x, 0.0f);
    EXPECT_NEAR(n.y, 0.0f, 1e-3f);
    // The normal comes out with unit length.
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
}

TEST_F(WaterTest, OnlyTheFirstFourUsableLayersCount) {
    Water* w = NewWater();
    NewLayer(w, 8.0f, 0.5f, 1.0f, 90.0f);
    NewLayer(w, 5.0f, 0.2f, 2.0f, 30.0f);
    NewLayer(w, 3.0f, 0.1f, 0.5f, 200.0f);
    NewLayer(w, 11.0f, 0.3f, 1.5f, 10.0f);
    const float four = Height(w, 1234.0f, -567.0f);
    // With wave lengths of 8, 5, 3 and 11 m the expected scale is 40.96 × 27/4, which is 40.96
    // times their mean wave length. The one-layer case below (40.96 × 8) fits the same rule.
    EXPECT_FLOAT_EQ(Water_vActiveSampleScale, 40.96f / 4.0f * 27.0f);
    // A fifth layer 2 m high would clearly change the height if it were counted; the height stays
    // the same and the active count stays at 4.
    NewLayer(w, 2.0f, 2.0f, 1.0f, 45.0f);
    EXPECT_FLOAT_EQ(Height(w, 1234.0f, -567.0f), four);
    EXPECT_EQ(Water_nActiveLayers, 4);

    // A wave length that is not positive and finite adds nothing, to the
    // height or to the sample step.
    Water* bad = NewWater();
    NewLayer(bad, 8.0f, 0.5f, 1.0f, 90.0f);
    const float one = Height(bad, 1234.0f, -567.0f);
    for (const float frequency : {0.0f, -3.0f, INFINITY, NAN}) {
        Water* v = NewWater();
        // The bad layer is created first, yet it is skipped. The 8 m layer behind it becomes the
        // only one, so both the height and the sample scale match the single-layer water.
        NewLayer(v, frequency, 1.0f);
        NewLayer(v, 8.0f, 0.5f, 1.0f, 90.0f);
        EXPECT_FLOAT_EQ(Height(v, 1234.0f, -567.0f), one) << frequency;
        EXPECT_FLOAT_EQ(Water_vActiveSampleScale, 40.96f * 8.0f) << frequency;
    }
}

TEST_F(WaterTest, WithoutLayersTheSurfaceIsFlatWithAnUpwardNormal) {
    Water* w = NewWater();
    Real32x3 n{};
    EXPECT_FLOAT_EQ(Height(w, 100.0f, 200.0f, &n), 0.0f);
    // With no usable layers the sample scale is 0.
    EXPECT_FLOAT_EQ(Water_vActiveSampleScale, 0.0f);
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    // A ripple still lifts it, and the normal stays a number.
    const Real64x3 centre{0, 0, 0};
    // The arguments are centre, amplitude, radius and minimum radius, as the ripple test's field
    // checks show. Here the minimum radius is 0, so nothing near the centre is held flat.
    Water_AddWave(w, &centre, 409.6f, 20480.0f, 0.0f);
    EXPECT_NEAR(Height(w, 2048.0f, 0.0f, &n), 409.6f, 0.01f);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
}

TEST_F(WaterTest, AnUnderWaterPointIsStrictlyInsideTheSquareBelowTheMovingSurface) {
    // A size of 10 makes a square reaching 10 m from the centre on each side. The cases below put
    // the +x border at 110 m.
    Water* w = NewWater({100 * M, 0, 2 * M}, 10.0f);
    float depth = -1.0f;
    int32_t index = 7;
    const Real64x3 below{100 * M, 0, 1 * M};
    ASSERT_EQ(Water_IsUnderWater(&depth, &below, &index), 1);
    // The depth is the flat level minus the point's height: 2 m − 1 m = 4096 units.
    EXPECT_FLOAT_EQ(depth, 4096.0f);
    EXPECT_EQ(index, 0);
    // A null depth pointer is accepted.
    EXPECT_EQ(Water_IsUnderWater(nullptr, &below, &index), 1);
    const struct {
        const char* what;
        Real64x3 p;
    } dry[] = {
        {"above the level", {100 * M, 0, 2 * M + 1}},
        {"at the level", {100 * M, 0, 2 * M}},
        {"on the +x border", {110 * M, 0, 0}},
        {"on the -y border", {100 * M, -10 * M, 0}},
        {"outside", {111 * M, 0, 0}},
    };
    // For every dry case the index is set to -1 and the depth is left as it was. The level itself
    // and the square's borders count as dry.
    for (const auto& c : dry) {
        index = 7;
        depth = -1.0f;
        EXPECT_EQ(Water_IsUnderWater(&depth, &c.p, &index), 0) << c.what;
        EXPECT_EQ(index, -1) << c.what;
        EXPECT_FLOAT_EQ(depth, -1.0f) << c.what;
    }
    // A wave 20 m high still leaves everything from 10 m above the level dry.
    NewLayer(w, 50.0f, 20.0f, 0.0f, 90.0f);
    Water_SetVertexFunctionParameters(w);
    float crest = 0.0f;
    double crestX = 0.0;
    for (double x = -9.5 * M; x < 9.5 * M; x += 256.0) {
        const float h = Height(w, static_cast<float>(x), 0.0f);
        if (h > crest) crest = h, crestX = x;
    }
    ASSERT_GT(crest, 19.0f * 4096.0f);
    // 40960 units is 10 m. One unit below that, at the crest, the point is under water; at exactly
    // 10 m it is dry, even though the crest is more than 19 m high.
    const Real64x3 justBelowReach{100 * M + crestX, 0, 2 * M + 40959.0};
    EXPECT_EQ(Water_IsUnderWater(&depth, &justBelowReach, &index), 1);
    const Real64x3 atReach{100 * M + crestX, 0, 2 * M + 40960.0};
    EXPECT_EQ(Water_IsUnderWater(&depth, &atReach, &index), 0);
}

TEST_F(WaterTest, OverlappingWatersAnswerInListOrderAndADeletionMovesTheLast) {
    Water* a = NewWater({0, 0, 0}, 10.0f);
    Water* b = NewWater({0, 0, 1 * M}, 10.0f);
    Water* c = NewWater({0, 0, 2 * M}, 10.0f);
    const Real64x3 p{0, 0, -1 * M};
    int32_t index = -1;
    float depth = 0.0f;
    // Point p lies under all three waters. The first in the list (a, level 0) answers with a depth
    // of 1 m.
    ASSERT_EQ(Water_IsUnderWater(&depth, &p, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(depth, 4096.0f);
    // Deleting the first water moves the last one into its slot rather than shifting the rest
    // down. Water c (level 2 m) now answers first with 3 m, although b would give 2 m.
    Delete(a);
    ASSERT_EQ(Water_GetNumWaters(), 2);
    EXPECT_EQ(Water_GetWater(0), c);
    EXPECT_EQ(Water_GetWater(1), b);
    ASSERT_EQ(Water_IsUnderWater(&depth, &p, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(depth, 3.0f * 4096.0f);
}

TEST_F(WaterTest, ARippleRingGrowsAndFadesAndGoesAfter150TicksLeavingItsInsideAlone) {
    Water* w = NewWater({10 * M, 10 * M, 0}, 10.0f);
    const Real64x3 centre{10 * M, 10 * M, 0};
    // AddWave returns the ripple's lifetime, 150 ticks.
    EXPECT_EQ(Water_AddWave(w, &centre, 204.8f, 16384.0f, 6144.0f), 150);
    ASSERT_EQ(Waves(w), 1u);
    const WaterWave* wave = Wave(w, 0);
    // The ring's width is a fifth of its radius (3276.8 units), and the outer radius starts at one
    // width.
    EXPECT_FLOAT_EQ(wave->fWidth, 16384.0f * 0.2f);
    EXPECT_FLOAT_EQ(wave->fOuterRadius, 16384.0f * 0.2f);
    EXPECT_FLOAT_EQ(wave->fAmplitude, 204.8f);
    // The ripple bounds reach one radius around the centre, measured relative to the water; the
    // centre sits on the water's position here.
    EXPECT_FLOAT_EQ(w->fWaveMinX, -16384.0f);
    EXPECT_FLOAT_EQ(w->fWaveMaxY, 16384.0f);
    // Half way (a run updates at the tick it starts with): outer radius
    // (R - width) / 2 + width, half the amplitude.
    Run(w, 76);
    ASSERT_EQ(Waves(w), 1u);
    const float width = wave->fWidth;
    // The outer radius is (16384 − 3276.8)/2 + 3276.8 = 9830.4 and the inner radius is 9830.4 −
    // 6553.6 = 3276.8, which puts the crest at 6553.6.
    EXPECT_FLOAT_EQ(wave->fOuterRadius, (16384.0f - width) * 0.5f + width);
    EXPECT_FLOAT_EQ(wave->fInnerRadius, wave->fOuterRadius - 2.0f * width);
    EXPECT_FLOAT_EQ(wave->fAmplitude, 102.4f);
    // The crest lies one width inside the outer radius, twice the amplitude high.
    const float crest = wave->fInnerRadius + width;
    EXPECT_NEAR(Height(w, crest, 0.0f), 204.8f, 0.01f);
    EXPECT_NEAR(Height(w, 0.0f, -crest), 204.8f, 0.01f);
    // Inside the minimum radius the ring changes nothing, though it spans it.
    ASSERT_LT(wave->fInnerRadius, 5000.0f);
    EXPECT_FLOAT_EQ(Height(w, 5000.0f, 0.0f), 0.0f);
    EXPECT_GT(Height(w, 7000.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Height(w, wave->fOuterRadius + 10.0f, 0.0f), 0.0f);
    // After 150 runs the ripple still exists; the 151st run removes it and empties the bounds.
    Run(w, 74);
    EXPECT_EQ(Waves(w), 1u);
    Run(w, 1);
    EXPECT_EQ(Waves(w), 0u);
    EXPECT_EQ(w->nTick, 151);
    EXPECT_FLOAT_EQ(Height(w, 7000.0f, 0.0f), 0.0f);
    EXPECT_GT(w->fWaveMinX, w->fWaveMaxX);  // no wave: empty bounds
}

TEST_F(WaterTest, ASixthRippleReplacesTheOldest) {
    Water* w = NewWater({0, 0, 0}, 50.0f);
    // Each ripple is followed by a run, so their start ticks are 0 to 4 and the sixth starts at
    // tick 5.
    for (int32_t k = 0; k < 5; ++k) {
        const Real64x3 c{k * 10 * M, 0, 0};
        Water_AddWave(w, &c, 100.0f, 4096.0f, 0.0f);
        Run(w);
    }
    ASSERT_EQ(Waves(w), 5u);
    // The maximum x is the farthest centre (40 m) plus the 1 m radius.
    EXPECT_FLOAT_EQ(w->fWaveMaxX, 40.0f * 4096.0f + 4096.0f);
    const Real64x3 sixth{-20 * M, 0, 0};
    Water_AddWave(w, &sixth, 100.0f, 4096.0f, 0.0f);
    ASSERT_EQ(Waves(w), 5u);
    // No remaining ripple has start tick 0, so the one started at tick 0 was dropped. The others
    // keep their order and the new one goes last.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(Wave(w, i)->nStartTick, 0) << i;
    EXPECT_DOUBLE_EQ(Wave(w, 4)->vCentre.x, -20 * M);  // order kept: the new one is last
    EXPECT_DOUBLE_EQ(Wave(w, 0)->vCentre.x, 10 * M);
    EXPECT_FLOAT_EQ(w->fWaveMinX, -20.0f * 4096.0f - 4096.0f);
}

TEST_F(WaterTest, TracesMeetTheFlatLevelInsideTheSquareBordersIncluded) {
    Water* w = NewWater({0, 0, 1 * M}, 10.0f);
    // This layer is 2 m high, yet every hit lands on the flat level.
    NewLayer(w, 8.0f, 2.0f);
    const uint32_t mask = WATER_QTASK_GROUP;
    const struct {
        const char* what;
        Real64x3 from, to;
        int32_t isHit;
        double x;
    } lines[] = {
        {"down through the middle", {0, 0, 5 * M}, {2 * M, 0, -3 * M}, 1, 1 * M},
        {"up from below", {0, 0, -3 * M}, {2 * M, 0, 5 * M}, 1, 1 * M},
        {"crossing on the +x border", {9 * M, 0, 2 * M}, {11 * M, 0, 0}, 1, 10 * M},
        {"crossing just outside", {9 * M, 0, 2 * M}, {11.2 * M, 0, 0}, 0, 0},
        {"ending on the level", {0, 0, 3 * M}, {2 * M, 0, 1 * M}, 1, 2 * M},
        {"all above", {0, 0, 3 * M}, {1 * M, 0, 2 * M}, 0, 0},
        {"all below", {0, 0, -3 * M}, {1 * M, 0, 0}, 0, 0},
        {"lying on the level", {-2 * M, 0, 1 * M}, {2 * M, 0, 1 * M}, 0, 0},
    };
    for (const auto& l : lines) {
        TraceLinesResult r{};
        World_TraceLines(world_, &r, &l.from, &l.to, 1, QTASK_EVENT_NULL, nullptr, mask);
        ASSERT_EQ(r.isHit, l.isHit) << l.what;
        if (!l.isHit) continue;
        EXPECT_EQ(r.ptHitObject, Task(w)) << l.what;
        EXPECT_NEAR(r.vHitPoint.z, 1 * M, 1e-3) << l.what;  // the flat level, not the waves
        EXPECT_NEAR(r.vHitPoint.x, l.x, 1e-3) << l.what;
        EXPECT_FLOAT_EQ(r.vNormal.z, 1.0f) << l.what;
        EXPECT_EQ(r.ptFrontMaterial, &material_) << l.what;
        EXPECT_EQ(r.ptBackMaterial, nullptr) << l.what;
        const double dx = r.vHitPoint.x - l.from.x, dz = r.vHitPoint.z - l.from.z;
        // fDistance is measured from the line's start to the hit point.
        EXPECT_NEAR(r.fDistance, std::sqrt(dx * dx + dz * dz), 1.0) << l.what;
    }
    // Without the water group in the mask the world does not ask the water.
    const Real64x3 from{0, 0, 5 * M}, to{2 * M, 0, -3 * M};
    TraceLinesResult r{};
    // A mask without the water group bit.
    World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, 0x8000000u);
    EXPECT_EQ(r.isHit, 0);
    // A nearer hit already in the result stands; a farther one is replaced.
    TraceLinesResult results[2]{};
    results[0].isHit = results[1].isHit = 1;
    // The water's hit lies about sqrt(1 + 16) m, roughly 16900 units, from the start. It loses to
    // a stored distance of 100 and wins against 1e9.
    results[0].fDistance = 100.0;
    results[1].fDistance = 1e9;
    const Real64x3 froms[2] = {from, from}, tos[2] = {to, to};
    TraceLinesRequest rq{froms, tos, 2, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, results};
    Water_TraceLinesHandler(Task(w), &rq);
    EXPECT_EQ(results[0].ptHitObject, nullptr);
    EXPECT_EQ(results[1].ptHitObject, Task(w));
}

TEST_F(WaterTest, APhysicsObjectTouchingTheWaterGetsNoContactForce) {
    Water* w = NewWater();
    TraceLinesResult hit{};
    PhysicsObjHitRequest rq{nullptr, &hit, 0};
    // The handler answers 1; the request's object and hit stay empty.
    Water_PhysicsObjHitHandler(Task(w), &rq);
    EXPECT_EQ(rq.nAnswer, 1);
}

TEST_F(WaterTest, ASwimmerRipplesAgainOnlyAfterMoving3MetresOrAfter75Ticks) {
    Water* w = NewWater({0, 0, 0}, 50.0f);
    Water* other = NewWater({500 * M, 0, 0}, 50.0f);
    const Real64x3 start{20 * M, 0, 0};
    // Index 0 is the water at the origin, whose 50 m square holds the start point. The third
    // argument 0 gives a ripple of 204.8 in amplitude and 16384 in radius, with a minimum radius
    // of 6144.
    Water_PlayerMovementEffect(&start, 0, 0);
    ASSERT_EQ(Waves(w), 1u);
    EXPECT_FLOAT_EQ(Wave(w, 0)->fBaseAmplitude, 204.8f);
    EXPECT_FLOAT_EQ(Wave(w, 0)->fRadius, 16384.0f);
    EXPECT_FLOAT_EQ(Wave(w, 0)->fMinRadius, 6144.0f);
    const Real64x3 near{20 * M, 3 * M, 0};  // exactly 3 m away
    // After 75 ticks, a point exactly 3 m away makes no new ripple; one more tick allows it.
    Run(w, 75);
    Water_PlayerMovementEffect(&near, 0, 0);
    EXPECT_EQ(Waves(w), 1u);
    Run(w, 1);
    Water_PlayerMovementEffect(&near, 0, 0);
    EXPECT_EQ(Waves(w), 2u);
    const Real64x3 far{20 * M, 6.01 * M, 0};
    // This point is 3.01 m from the last ripple, so it ripples on the same tick. A third argument
    // of 2 triples amplitude and radius, while 0 leaves them as they are.
    Water_PlayerMovementEffect(&far, 0, 2);
    ASSERT_EQ(Waves(w), 3u);
    EXPECT_FLOAT_EQ(Wave(w, 2)->fBaseAmplitude, 204.8f * 3.0f);
    EXPECT_FLOAT_EQ(Wave(w, 2)->fRadius, 16384.0f * 3.0f);
    // An index the list does not hold does nothing.
    for (const int32_t index : {-1, 2, 99}) Water_PlayerMovementEffect(&start, index, 0);
    EXPECT_EQ(Waves(w) + Waves(other), 3u);
}

TEST_F(WaterTest, BulletsSplashAndRippleWhenStrongAndApart) {
    Water* w = NewWater({0, 0, 0}, 50.0f);
    Bullet(w, {-40 * M, 0, 0}, 9.0f);  // far from the shared memory of earlier ripples
    ASSERT_EQ(Waves(w), 1u);
    ASSERT_EQ(Splashes(w), 1u);
    const WaterWave* wave = Wave(w, 0);
    // A strength of 9 gives a ripple of 409.6 in amplitude and 20480 in radius, with no minimum
    // radius.
    EXPECT_FLOAT_EQ(wave->fBaseAmplitude, 409.6f);
    EXPECT_FLOAT_EQ(wave->fRadius, 20480.0f);
    EXPECT_FLOAT_EQ(wave->fMinRadius, 0.0f);
    const WaterSplash* s = Splash(w, 0);
    EXPECT_EQ(s->isRing, 0);
    EXPECT_FLOAT_EQ(s->fVerticalSpeed, 3.6f);
    EXPECT_FLOAT_EQ(s->fHorizontalSpeed, 3.6f * 0.02f);
    EXPECT_FLOAT_EQ(s->fHorizontalStart, 0.005f);
    EXPECT_FLOAT_EQ(s->fHeightStart, 0.05f);
    EXPECT_FLOAT_EQ(s->fAlphaFactor, 1.0f);
    EXPECT_FLOAT_EQ(s->vPosition.x, -40.0f * 4096.0f);
    // A second bullet 1 m away on the same tick splashes without a ripple.
    Bullet(w, {-39 * M, 0, 0}, 9.0f);
    EXPECT_EQ(Waves(w), 1u);
    EXPECT_EQ(Splashes(w), 2u);
    // So does a weak bullet anywhere.
    Bullet(w, {30 * M, 0, 0}, 2.0f);
    EXPECT_EQ(Waves(w), 1u);
    EXPECT_EQ(Splashes(w), 3u);
    // Far enough away, a strong one ripples again.
    Bullet(w, {30 * M, 0, 0}, 2.5f);
    EXPECT_EQ(Waves(w), 2u);
    // A hit on something that is not a water does nothing at all.
    QTask* plain = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    TraceLinesResult hit{};
    hit.ptHitObject = plain;
    const Real64x3 at{10 * M, 10 * M, 0};
    // Neither a plain task nor a null hit object adds anything: the counts stay at the 2 ripples
    // and 4 splashes left by the bullets above.
    Water_GunShotEffect(&at, &hit, 9.0f, nullptr, 0, 0);
    hit.ptHitObject = nullptr;
    Water_GunShotEffect(&at, &hit, 9.0f, nullptr, 0, 0);
    QTask_Delete(plain);
    EXPECT_EQ(Waves(w), 2u);
    EXPECT_EQ(Splashes(w), 4u);
}

TEST_F(WaterTest, SplashesFlyAndGoOnceTheyFallBelowTheirStart) {
    Water* w = NewWater({0, 0, 0}, 50.0f);
    Bullet(w, {0, 0, 0}, 4.0f);  // vertical speed 2.4: airborne for about half a second
    Bullet(w, {1 * M, 0, 0}, -5.0f);  // thrown up by nothing
    ASSERT_EQ(Splashes(w), 2u);
    // The first run is the tick the splashes were made on, and their height is still 0. Each later
    // run adds 1/15 to their time.
    Run(w);  // the tick they were made in
    EXPECT_EQ(Splash(w, 0)->fHeight, 0.0f);
    Run(w);
    ASSERT_EQ(Splashes(w), 2u);
    const WaterSplash* s = Splash(w, 0);
    const float t = 1.0f / 15.0f;
    // Height is v·t − 4.905·t² plus the starting height of 0.05. The horizontal offset is 0.048·t
    // plus its start of 0.005.
    EXPECT_FLOAT_EQ(s->fHeight, 2.4f * t - 4.905f * t * t + 0.05f);
    EXPECT_FLOAT_EQ(s->fHorizontalOffset, 0.048f * t + 0.005f);
    Run(w);
    EXPECT_EQ(Splashes(w), 1u);  // at t = 2/15 the weak one has fallen below 0
    Run(w, 5);
    EXPECT_EQ(Splashes(w), 1u);
    Run(w);
    // The strong splash's rise 2.4t − 4.905t² is still positive at t = 7/15 ≈ 0.467 and negative
    // at 8/15 ≈ 0.533, so it goes on the eighth run after the one it was made on.
    EXPECT_EQ(Splashes(w), 0u);  // t = 8/15
}

TEST_F(WaterTest, AnExplosionThrowsSevenRingsAndARippleSizedByTheWater) {
    const struct {
        float size;
        float amplitude, radius;
    } cases[] = {{10.0f, 1228.8f, 40960.0f}, {10.5f, 6144.0f, 81920.0f}};
    for (const auto& c : cases) {
        Water* w = NewWater({0, 0, 2 * M}, c.size);
        const int32_t index = Water_GetNumWaters() - 1;
        // Three runs bring nTick to 3, so the seven rings start at ticks 3, 11, … 51, eight apart.
        Run(w, 3);
        const Real64x3 at{1 * M, 2 * M, 0};
        Water_GunShotEffect(&at, nullptr, 0.0f, nullptr, index, 1);
        ASSERT_EQ(Waves(w), 1u) << c.size;
        EXPECT_FLOAT_EQ(Wave(w, 0)->fRadius, c.radius) << c.size;
        EXPECT_FLOAT_EQ(Wave(w, 0)->fBaseAmplitude, c.amplitude) << c.size;
        EXPECT_DOUBLE_EQ(Wave(w, 0)->vCentre.y, 2 * M) << c.size;
        ASSERT_EQ(Splashes(w), 7u) << c.size;
        for (uint32_t i = 0; i < 7; ++i) {
            const WaterSplash* ring = Splash(w, i);
            EXPECT_EQ(ring->isRing, 1);
            EXPECT_EQ(ring->nStartTick, 3 + 8 * static_cast<int32_t>(i));
            EXPECT_FLOAT_EQ(ring->fSize, static_cast<float>(i) * 819.2f);
            EXPECT_FLOAT_EQ(ring->fAlphaFactor, i < 6 ? 1.0f : 0.0f) << i;
            // Each ring starts half a metre (2048 units) below the flat level. Its sizes step by
            // 819.2, and the seventh ring has an alpha factor of 0.
            EXPECT_FLOAT_EQ(ring->vPosition.z, 2.0f * 4096.0f - 2048.0f);  // half a metre below the flat surface
            EXPECT_FLOAT_EQ(ring->fHorizontalStart, 3.0f);
            // The vertical speeds vary within ±15% around 16 and the horizontal speeds within ±25%
            // around 0.05.
            EXPECT_GE(ring->fVerticalSpeed, 16.0f * 0.85f);
            EXPECT_LE(ring->fVerticalSpeed, 16.0f * 1.15f);
            EXPECT_GE(ring->fHorizontalSpeed, 0.05f * 0.75f);
            EXPECT_LE(ring->fHorizontalSpeed, 0.05f * 1.25f);
            EXPECT_EQ(ring->pAppearance, nullptr);
        }
        // The rings wait for their start and rise one after another.
        Run(w, 2);
        EXPECT_GT(Splash(w, 0)->fHeight, 0.0f);
        EXPECT_FLOAT_EQ(Splash(w, 1)->fHeight, 0.0f);
    }
    // No water at the index: nothing.
    const Real64x3 at{0, 0, 0};
    Water_GunShotEffect(&at, nullptr, 0.0f, nullptr, 5, 1);
    Water_GunShotEffect(&at, nullptr, 0.0f, nullptr, -1, 1);
    // Water_GetWater(0) is the 10 m water from the first case, still holding its single ripple.
    EXPECT_EQ(Waves(Water_GetWater(0)), 1u);
}

TEST_F(WaterTest, ARingFadesAfterTheTopOfItsFlight) {
    Water* w = NewWater({0, 0, 0}, 10.0f);
    const Real64x3 at{0, 0, -1 * M};
    Water_GunShotEffect(&at, nullptr, 0.0f, nullptr, 0, 1);
    const WaterSplash* ring = Splash(w, 0);
    // Top is the time to the top of the flight. With 15 ticks to one unit of time, topTick is the
    // last tick at or before it.
    const float top = ring->fVerticalSpeed / 9.81f;
    const auto topTick = static_cast<int32_t>(top * 15.0f);
    Run(w, topTick + 1);
    EXPECT_FLOAT_EQ(ring->fAlpha2, 1.0f);
    Run(w, 3);
    const float t = static_cast<float>(topTick + 3) / 15.0f;
    // After the top, alpha falls by 1.5/top per unit of time, so it would reach 0 at 1/1.5 of the
    // climb time past the top.
    EXPECT_NEAR(ring->fAlpha2, 1.0f - (t - top) * 1.5f / top, 1e-5f);
    EXPECT_LT(ring->fAlpha2, 1.0f);
}

TEST_F(WaterTest, DrawingDoesNothingWithoutABackEndAndPicksAnEnvironmentMapSlot) {
    Water* w = NewWater({3 * M, 0, 1 * M}, 5.0f);
    Bullet(w, {3 * M, 0, 1 * M}, 9.0f);
    // With no back end, entering leaves no active water and the splash list is unchanged.
    QTask_TriggerQTaskEvent(Task(w), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(Water_ptActiveWater, nullptr);
    EXPECT_EQ(Splashes(w), 1u);
    w->atEnvmap[0].isLoaded = 1;
    w->atEnvmap[3].isLoaded = 1;
    const struct {
        int32_t index;
        int32_t slot;
    } cases[] = {{3, 3}, {2, 0}, {0, 0}, {6, 0}, {-1, 0}, {1 << 30, 0}};
    for (const auto& c : cases) {
        w->nEnvmapIndex = c.index;
        EXPECT_EQ(Water_GetEnvmapTexture(w), &w->atEnvmap[c.slot].tTexture) << c.index;
    }
}

TEST_F(WaterTest, TextureNamesAreLookedForUnderTheMissionsTextures) {
    char name[WATER_NAME_SIZE] = "C:\\art\\water/ripples.tex";
    // Everything up to the last slash or backslash is dropped and the rest is put under
    // MISSION:textures/.
    Water_FixFilename(name);
    EXPECT_STREQ(name, "MISSION:textures/ripples.tex");
    Water* w = NewWater();
    std::snprintf(w->atTexture[0].zRequested, WATER_NAME_SIZE, "%s", "somewhere/nothing.tex");
    vaq2test::UpdateLoaded(Task(w));
    // A missing texture replaces both the requested and the stored name with "File not found" and
    // stays unloaded. A second update keeps it that way.
    EXPECT_STREQ(w->atTexture[0].zRequested, "File not found");
    EXPECT_STREQ(w->atTexture[0].zName, "File not found");
    EXPECT_EQ(w->atTexture[0].isLoaded, 0);
    vaq2test::UpdateLoaded(Task(w));
    EXPECT_STREQ(w->atTexture[0].zRequested, "File not found");
    EXPECT_EQ(w->atTexture[0].isLoaded, 0);
    char file[WATER_NAME_SIZE];
    // A water made here, outside any level, gets the resource name water_-1.res.
    EXPECT_STREQ(Water_GetResourceFilename(Task(w), file), "water_-1.res");
}

TEST_F(WaterTest, TheMergeScriptListsTheMapsAndLeavesThemInPlace) {
    const char names[2][WATER_NAME_SIZE] = {"MISSION:envmaps/sky.tex", "MISSION:envmaps/cubemap_3_007_0.tex"};
    const std::string text = Water_MergeScriptText("water_3.res", 2, names[0], WATER_NAME_SIZE);
    char resource[FILE_MAX_PATH], sky[FILE_MAX_PATH];
    File_SubstituteAlias(resource, "MISSION:envmaps/water_3.res", 0, 0);
    File_SubstituteAlias(sky, "MISSION:envmaps/sky.tex", 0, 0);
    // The script begins with a generated note and BeginResource on the real path of
    // MISSION:envmaps plus the resource name. Each map then gets an AddResource line with its real
    // path and its bare file name, and the script ends with EndResource.
    const std::string head = "// This file is generated by Water and can safely be deleted\n\nBeginResource(\"" +
                             std::string(File_GetRealFilename(resource)) + "\");\n\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("AddResource(\"" + std::string(File_GetRealFilename(sky)) + "\", \"sky.tex\");\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"cubemap_3_007_0.tex\");\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 16), "\nEndResource();\n");
    EXPECT_EQ(Water_MergeScriptText("water_3.res", 0, names[0], WATER_NAME_SIZE).find("AddResource"),
              std::string::npos);

    // Making the resource file keeps the maps it lists.
    Water* w = NewWater();
    const char* kept = "LOCAL:cubemap_-1_004_2.tex";
    // The map is created empty beforehand. Making the resource file must leave it in place and
    // remove the temporary merge script.
    File* f = File_New(kept, "w");
    ASSERT_NE(f, nullptr);
    File_Delete(f);
    std::snprintf(w->zResourceList, sizeof w->zResourceList, "%s", "4");
    w->isMakeResourceFile = 1;
    vaq2test::UpdateLoaded(Task(w));
    EXPECT_TRUE(File_Exists(kept));
    EXPECT_FALSE(File_Exists("LOCAL:WaterMergeScript.tmp"));
    File_Remove(kept);
}

TEST_F(WaterTest, RebuildingTheEnvironmentMapTakesTheFlagsAndAPowerOfTwo) {
    Water* w = NewWater();
    w->isRebuildEnvmap = 1;
    w->isCubemap = 0;
    w->aisInclude[0] = 0;
    w->aisInclude[1] = w->aisInclude[4] = 1;
    const struct {
        int32_t in, out;
    } sizes[] = {{128, 128}, {200, 128}, {1, 1}, {0, 1}, {-7, 1}};
    for (const auto& s : sizes) {
        w->nEnvmapResolution = s.in;
        vaq2test::UpdateLoaded(Task(w));
        EXPECT_EQ(w->nEnvmapResolution, s.out) << s.in;
    }
    EXPECT_EQ(w->isCubeMapCopy, 0);
    // Each included entry i sets bit i: entries 1 and 4 give 2 + 16 = 0x12. With isCubemap
    // cleared, isCubeMapCopy stays 0.
    EXPECT_EQ(w->nIncludeMask, 0x12);
}

}  // namespace
