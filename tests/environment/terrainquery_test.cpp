// The terrain's ground-height probes and line traces, through the world's
// queries with the terrain bit and through the handlers themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/terrain_fixture.h"
#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "level/gamematerial.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using vaq2test::kTerrainMetre;
using vaq2test::UpdateLoaded;

// The top bit of the object mask selects terrains in the world's queries.
constexpr uint32_t kTerrainMask = 0x80000000u;
// Two game materials, whose addresses are put into world material slots and compared against the
// materials the hits report.
GameMaterial g_materials[2]{};

class TerrainQueryTest : public vaq2test::TerrainWorldFixture {
protected:
    // A terrain of one map of `samples` x `samples` over `metres` centred on
    // the origin (1 m cells by default), every height `height`.
    Terrain* FlatTerrain(float height, int32_t samples = 16, float metres = 16.0f, Real64x3 position = {0, 0, 0}) {
        Terrain* t = NewTerrain(metres, metres, position);
        TerrainMap* m = NewMap(t, NextID(), samples, samples, metres, metres, position);
        Fill(m, height);
        return t;
    }
    // Hands out consecutive map IDs from 0, so several terrains in one test get distinct IDs.
    int32_t NextID() { return ids_++; }
    static void Fill(TerrainMap* m, float height) {
        for (int32_t k = 0; k < m->nActiveWidth * m->nActiveHeight; ++k) m->pfHeights[k] = height;
    }
    static TerrainMap* FirstMap(Terrain* t) {
        // The first child of the terrain's task whose type is TerrainMap.
        return reinterpret_cast<TerrainMap*>(QTask_GetFirstChildOfType(Task(t), TerrainMap_GetQTaskType()));
    }

    // The world's downward query for one point. It searches from z over depth, so a negative depth
    // looks below the start.
    TraceLinesResult Probe(double x, double y, double z, double depth) {
        TraceLinesResult r{};
        const Real64x3 p{x, y, z};
        World_GetNextZ(world_, &r, &p, 1, &depth, QTASK_EVENT_NULL, nullptr, kTerrainMask);
        return r;
    }
    TraceLinesResult Trace(Real64x3 from, Real64x3 to) {
        TraceLinesResult r{};
        World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, kTerrainMask);
        return r;
    }
    // The handler alone on a result that may already hold another object's hit.
    static void Ask(QTask* terrain, QTaskEvent event, TraceLinesResult* r, Real64x3 from, Real64x3 to) {
        // The last field is where the handler writes its result; the other fields are left zero or
        // null.
        TraceLinesRequest request{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, r};
        QTask_TriggerQTaskEvent(terrain, event, &request);
    }

    int32_t ids_ = 0;
};

constexpr double M = kTerrainMetre;

TEST_F(TerrainQueryTest, AProbeHitsGroundWithinItsVerticalRangeBothEndsIncluded) {
    Terrain* t = FlatTerrain(0.0f);
    TerrainMap* m = FirstMap(t);
    const struct {
        float ground;
        int32_t isHit;
        double distance;
    } cases[] = {{0.0f, 1, 100.0}, {150.0f, 0, 0.0}, {100.0f, 1, 0.0}, {-100.0f, 1, 200.0}, {-100.5f, 0, 0.0}};
    for (const auto& c : cases) {
        Fill(m, c.ground);
        const TraceLinesResult r = Probe(0.3 * M, 0.2 * M, 100.0, -200.0);
        ASSERT_EQ(r.isHit, c.isHit) << c.ground;
        if (!c.isHit) continue;
        EXPECT_DOUBLE_EQ(r.fDistance, c.distance) << c.ground;
        EXPECT_EQ(r.ptHitObject, Task(t));
        EXPECT_DOUBLE_EQ(r.vHitPoint.x, 0.3 * M);
        EXPECT_DOUBLE_EQ(r.vHitPoint.z, c.ground);
        // Flat ground: the normal points straight up, and no side flag or back material is set.
        EXPECT_EQ(r.nSideFlag, 0);
        EXPECT_EQ(r.ptBackMaterial, nullptr);
        EXPECT_FLOAT_EQ(r.vNormal.z, 1.0f);
    }
    // Measured from the terrain's own position.
    t->vPosition.z = 1000.0;
    Fill(m, 0.0f);
    const TraceLinesResult raised = Probe(0.3 * M, 0.2 * M, 2000.0, -2000.0);
    ASSERT_EQ(raised.isHit, 1);
    EXPECT_DOUBLE_EQ(raised.vHitPoint.z, 1000.0);
    EXPECT_FLOAT_EQ(raised.vModelHitPoint.z, 0.0f);
}

// Probes and shots straight down a grid line, a cell's diagonal or a sample
// point meet the ground like any other (spawn points sit on whole metres).
TEST_F(TerrainQueryTest, AProbeOrAShotDownAGridLineOrADiagonalMeetsTheGround) {
    FlatTerrain(10.0f);
    const struct {
        const char* where;
        double x, y;
    } cases[] = {{"a sample point", 0.0, 0.0},         {"a grid line along y", 2.0 * M, 0.4 * M},
                 {"a grid line along x", 0.3 * M, -3.0 * M}, {"a cell's diagonal", 0.5 * M, 0.5 * M},
                 {"the other diagonal", 0.25 * M, 0.75 * M}};
    for (const auto& c : cases) {
        const TraceLinesResult probe = Probe(c.x, c.y, 100.0, -200.0);
        ASSERT_EQ(probe.isHit, 1) << c.where;
        EXPECT_DOUBLE_EQ(probe.vHitPoint.z, 10.0) << c.where;
        // The trace is checked with a tolerance because its crossing carries 32-bit rounding,
        // which the probe's result does not.
        const TraceLinesResult shot = Trace({c.x, c.y, 100.0}, {c.x, c.y, -100.0});
        ASSERT_EQ(shot.isHit, 1) << c.where;
        EXPECT_NEAR(shot.vHitPoint.z, 10.0, 1e-3) << c.where;
    }
}

TEST_F(TerrainQueryTest, APointBeyondEveryMapTakesTheFirstMapsNearestBorderSample) {
    Terrain* t = NewTerrain(8.0f, 8.0f);
    // 2 m cells give samples at -3, -1, 1 and 3 m. Each height is 10 * column + 100 * row.
    TerrainMap* first = NewMap(t, 0, 4, 4, 8.0f, 8.0f);  // 2 m cells
    TerrainMap* fine = NewMap(t, 1, 8, 8, 2.0f, 2.0f);
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) first->pfHeights[j * 4 + i] = 10.0f * i + 100.0f * j;
    Fill(fine, 5000.0f);
    // Row 1 lies at y = -1 m; far to +x the last column (3) answers.
    const TraceLinesResult beyond = Probe(1e6 * M, -1.0 * M, 1000.0, -2000.0);
    ASSERT_EQ(beyond.isHit, 1);
    EXPECT_DOUBLE_EQ(beyond.vHitPoint.z, 130.0);
    // Inside the smaller, later map, that map's height of 5000 answers, not the first map's.
    EXPECT_DOUBLE_EQ(Probe(0.1 * M, 0.1 * M, 10000.0, -20000.0).vHitPoint.z, 5000.0);
    // Traces find ground only on the maps themselves.
    EXPECT_EQ(Trace(Real64x3{1e3 * M, -1.0 * M, 1000.0}, Real64x3{1e3 * M, -1.0 * M, -1000.0}).isHit, 0);
}

TEST_F(TerrainQueryTest, AProbeOrTraceIntoAHoleKeepsWhatAnotherObjectHit) {
    Terrain* t = FlatTerrain(0.0f);
    // A 2 m by 2 m hole centred at (2 m, 2 m), so it covers 1 m to 3 m on each axis.
    NewDiscard(Task(t), 2.0 * M, 2.0 * M, 2.0f, 2.0f);
    QTask* other = &FirstMap(t)->tQTask;  // stands for any object
    const struct {
        QTaskEvent event;
        double x, y;
        bool isInHole;
    } cases[] = {
        {QTASK_EVENT_GET_NEXT_Z, 2.3, 2.4, true},  {QTASK_EVENT_TRACE_LINES, 2.3, 2.4, true},
        {QTASK_EVENT_GET_NEXT_Z, 3.0, 3.0, true},  {QTASK_EVENT_TRACE_LINES, 1.05, 2.95, true},
        {QTASK_EVENT_GET_NEXT_Z, 3.3, 2.4, false}, {QTASK_EVENT_TRACE_LINES, 3.3, 2.4, false},
    };
    for (const auto& c : cases) {
        TraceLinesResult r{};
        // The result is preloaded with another object's hit at 500. Inside the hole it must
        // survive. Outside the hole, the terrain's hit at 200 (from z 200 down to ground at 0)
        // replaces it.
        r.isHit = 1;
        r.ptHitObject = other;
        r.fDistance = 500.0;
        Ask(Task(t), c.event, &r, Real64x3{c.x * M, c.y * M, 200.0}, Real64x3{c.x * M, c.y * M, -200.0});
        EXPECT_EQ(r.ptHitObject, c.isInHole ? other : Task(t)) << c.event << " " << c.x << "," << c.y;
        EXPECT_NEAR(r.fDistance, c.isInHole ? 500.0 : 200.0, 1e-3) << c.event << " " << c.x << "," << c.y;
    }
    // A slanted shot meeting the ground inside the hole goes on below it; one
    // meeting it beyond the hole stops there.
    const TraceLinesResult shot = Trace(Real64x3{0.0 * M, 2.0 * M, 1.0 * M}, Real64x3{4.0 * M, 2.0 * M, -1.0 * M});
    EXPECT_EQ(shot.isHit, 0);
    // This line falls 1.5 m over 6 m and meets z 0 at x = 4 m, past the hole's edge at 3 m, so it
    // hits there.
    const TraceLinesResult past = Trace(Real64x3{0.0 * M, 2.0 * M, 1.0 * M}, Real64x3{6.0 * M, 2.0 * M, -0.5 * M});
    ASSERT_EQ(past.isHit, 1);
    EXPECT_NEAR(past.vHitPoint.x, 4.0 * M, 1.0);
}

TEST_F(TerrainQueryTest, OnlyAStrictlyNearerTerrainHitReplacesAStoredOne) {
    Terrain* t = FlatTerrain(0.0f);
    QTask* other = &FirstMap(t)->tQTask;
    // The probe's distance is exact; the trace's crossing carries the
    // rounding of its 32-bit map coordinates.
    const struct {
        QTaskEvent event;
        double start;
        bool isKept;
    } cases[] = {{QTASK_EVENT_GET_NEXT_Z, 50.0, true},
                 {QTASK_EVENT_GET_NEXT_Z, 49.0, false},
                 {QTASK_EVENT_TRACE_LINES, 50.01, true},
                 {QTASK_EVENT_TRACE_LINES, 49.0, false}};
    for (const auto& c : cases) {
        TraceLinesResult r{};
        r.isHit = 1;
        r.ptHitObject = other;
        r.fDistance = 50.0;
        Ask(Task(t), c.event, &r, Real64x3{0.3 * M, 0.2 * M, c.start}, Real64x3{0.3 * M, 0.2 * M, -100.0});
        EXPECT_EQ(r.ptHitObject, c.isKept ? other : Task(t)) << c.event << " " << c.start;
        EXPECT_NEAR(r.fDistance, c.isKept ? 50.0 : c.start, 1e-4) << c.event << " " << c.start;
    }
}

TEST_F(TerrainQueryTest, AVerticalTraceAnswersFromTheCellUnderItSplitByHeightDifference) {
    Terrain* t = NewTerrain(16.0f, 16.0f);
    TerrainMap* m = NewMap(t, 0, 16, 16, 16.0f, 16.0f);
    // A plane tilted both ways: every split and the point function agree.
    for (int32_t j = 0; j < 16; ++j)
        for (int32_t i = 0; i < 16; ++i) m->pfHeights[j * 16 + i] = 100.0f * i + 50.0f * j;
    for (const double x : {-7.2, -0.7, 0.3, 3.9, 7.4}) {
        const double y = x * 0.6;
        const TraceLinesResult probe = Probe(x * M, y * M, 1e4, -2e4);
        const TraceLinesResult trace = Trace(Real64x3{x * M, y * M, 1e4}, Real64x3{x * M, y * M, -1e4});
        ASSERT_EQ(trace.isHit, 1) << x;
        EXPECT_NEAR(trace.vHitPoint.z, probe.vHitPoint.z, 0.01) << x;
        EXPECT_NEAR(trace.fDistance, probe.fDistance, 0.01) << x;
        EXPECT_NEAR(trace.vHitPoint.x, x * M, 0.01);
        EXPECT_NEAR(Real32x3_SquaredLen(&trace.vNormal), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(trace.vNormal.x, probe.vNormal.x);
        // The terrain sits unmoved at the origin, so its model-space values equal the world ones.
        EXPECT_FLOAT_EQ(trace.vModelNormal.y, trace.vNormal.y);
        EXPECT_FLOAT_EQ(trace.vModelHitPoint.z, static_cast<float>(trace.vHitPoint.z));
    }
    // The cell from sample (7, 7) with its corner (8, 7) raised: the trace
    // splits it along (7, 7)-(8, 8), whose ends differ less, where the point
    // function always splits along (8, 7)-(7, 8).
    Fill(m, 0.0f);
    // Row 7, column 8, which is sample (8, 7).
    m->pfHeights[7 * 16 + 8] = 1000.0f;
    // Samples lie at (i - 7.5) m, so sample 7 is at -0.5 m. The point is half a cell in along x
    // and a quarter along y.
    const double x = -0.5 * M + 0.5 * M, y = -0.5 * M + 0.25 * M;  // half and a quarter into the cell
    // Split along (7,7)-(8,8), the point lies in the triangle holding (8,7). Its height is (0.5 -
    // 0.25) * 1000 = 250.
    EXPECT_NEAR(Trace(Real64x3{x, y, 1e4}, Real64x3{x, y, -1e4}).vHitPoint.z, 250.0, 0.01);
    // Split along (8,7)-(7,8), the point has u + v = 0.75 < 1. It lies in the triangle with
    // corners (7,7), (8,7) and (7,8), so its height is 0.5 * 1000 = 500.
    EXPECT_NEAR(Probe(x, y, 1e4, -2e4).vHitPoint.z, 500.0, 0.01);
}

TEST_F(TerrainQueryTest, SlantedTracesCrossOnlyWhereTheSegmentMeetsAMap) {
    Terrain* t = FlatTerrain(0.0f);  // x and y from -8 m to 8 m, samples -7.5 m to 7.5 m
    // Row 8, column 12 lies at (12 - 7.5, 8 - 7.5) m, which is (4.5 m, 0.5 m).
    FirstMap(t)->pfHeights[8 * 16 + 12] = 2.0f * kTerrainMetre;  // a post at (4.5 m, 0.5 m)
    const struct {
        const char* what;
        Real64x3 from, to;
        int32_t isHit;
        double x;  // of the hit, metres
    } cases[] = {
        {"down across the middle", {-2, 0.3, 1}, {2, 0.3, -1}, 1, 0.0},
        {"stops above the ground", {-2, 0.3, 1}, {2, 0.3, 0.5}, 0, 0},
        {"both ends left of the map", {-30, 0.3, 1}, {-20, 0.3, -1}, 0, 0},
        {"from left of the map to inside", {-12, -3.3, 1}, {0, -3.3, -1}, 1, -6.0},
        {"up from below", {2, -1.1, -1}, {-2, -1.1, 1}, 1, 0.0},
        {"along y", {0.2, -3, 1.5}, {0.2, 3, -1.5}, 1, 0.2},
        {"level, into the post's slope", {-6, 0.55, 0.5}, {7, 0.55, 0.5}, 1, 3.8},
        {"level, far past the post", {-6, 0.3, 0.5}, {-5, 0.3, 0.5}, 0, 0},
        {"far beyond the range of 32-bit reals", {-1e300, 0.3, 1}, {1e300, 0.3, -1}, 0, 0},
    };
    for (const auto& c : cases) {
        const Real64x3 from{c.from.x * M, c.from.y * M, c.from.z * M}, to{c.to.x * M, c.to.y * M, c.to.z * M};
        const TraceLinesResult r = Trace(from, to);
        ASSERT_EQ(r.isHit, c.isHit) << c.what;
        if (!c.isHit) continue;
        EXPECT_NEAR(r.vHitPoint.x / M, c.x, 0.02) << c.what;
        // The reported distance matches the distance from the start to the hit point, within one
        // unit.
        EXPECT_NEAR(r.fDistance, Real64x3_Distance(&from, &r.vHitPoint), 1.0) << c.what;
    }
}

TEST_F(TerrainQueryTest, UnderAFinerMapOnlyTheFinerCrossingCounts) {
    Terrain* t = NewTerrain(16.0f, 16.0f);
    TerrainMap* coarse = NewMap(t, 0, 8, 8, 16.0f, 16.0f);
    // The finer map covers only -2 m to 2 m around the origin.
    TerrainMap* fine = NewMap(t, 1, 16, 16, 4.0f, 4.0f);
    Fill(coarse, 0.0f);
    Fill(fine, -2000.0f);
    // Inside the fine map the coarse ground at 0 lies nearer but does not count.
    const TraceLinesResult inside = Trace(Real64x3{0.3 * M, 0.2 * M, 1000.0}, Real64x3{0.4 * M, 0.25 * M, -3000.0});
    ASSERT_EQ(inside.isHit, 1);
    EXPECT_NEAR(inside.vHitPoint.z, -2000.0, 0.01);
    // At 5.3 m the point is past the fine map's edge, so the coarse map answers.
    const TraceLinesResult outside = Trace(Real64x3{5.3 * M, 0.2 * M, 1000.0}, Real64x3{5.3 * M, 0.2 * M, -3000.0});
    ASSERT_EQ(outside.isHit, 1);
    EXPECT_NEAR(outside.vHitPoint.z, 0.0, 0.01);
    // The probe's point function takes the topmost map too.
    EXPECT_NEAR(Probe(0.3 * M, 0.2 * M, 1000.0, -4000.0).vHitPoint.z, -2000.0, 0.01);
}

TEST_F(TerrainQueryTest, HitsCarryTheLightAndTheWorldsMaterialOfTheGround) {
    Terrain* t = FlatTerrain(0.0f);
    TerrainMap* m = FirstMap(t);
    for (int32_t k = 0; k < 16 * 16; ++k) {
        m->pnLightmap[k] = 0xFF7F7F7Fu;
        m->pbMaterials[k] = 3;
    }
    // A material child with ID 3 links ground material 3 to the world's game material slot in
    // nGameMaterial.
    auto* material = reinterpret_cast<TerrainMaterial*>(QTask_NewFn(Task(t), TerrainMaterial_GetQTaskType(), nullptr));
    material->nID = 3;
    UpdateLoaded(&material->tQTask);
    world_->aptMaterial[5] = &g_materials[0];
    world_->aptMaterial[63] = &g_materials[1];
    const struct {
        int32_t slot;
        GameMaterial* expected;
    } cases[] = {{5, &g_materials[0]}, {63, &g_materials[1]}, {64, nullptr}, {-1, nullptr}, {6, nullptr}};
    for (const auto& c : cases) {
        material->nGameMaterial = c.slot;
        const TraceLinesResult probe = Probe(0.3 * M, 0.2 * M, 100.0, -200.0);
        const TraceLinesResult trace = Trace(Real64x3{0.3 * M, 0.2 * M, 100.0}, Real64x3{1.3 * M, 0.2 * M, -100.0});
        for (const TraceLinesResult& r : {probe, trace}) {
            ASSERT_EQ(r.isHit, 1);
            EXPECT_EQ(r.ptFrontMaterial, c.expected) << c.slot;
            // A lightmap of 0x7F in each colour channel reads as a light of about 1.
            EXPECT_NEAR(r.fLight, 1.0f, 0.01f);
        }
    }
    material->nGameMaterial = 5;
    // Material 4 has no material child with that ID, so the hit carries no game material.
    for (int32_t k = 0; k < 16 * 16; ++k) m->pbMaterials[k] = 4;  // no material child has this ID
    EXPECT_EQ(Probe(0.3 * M, 0.2 * M, 100.0, -200.0).ptFrontMaterial, nullptr);
}

TEST_F(TerrainQueryTest, EachTerrainAnswersFromItsOwnMapsAndATraceHitMakesItsMapsActive) {
    Terrain* a = FlatTerrain(0.0f);
    Terrain* b = FlatTerrain(5000.0f, 16, 16.0f, Real64x3{1000 * M, 0, 0});
    // Makes b's maps active first, so the next check shows that a's query switched the active
    // heightmap back to a's map.
    Terrain_SetActiveHeightmaps(Task(b));
    TraceLinesResult r{};
    Ask(Task(a), QTASK_EVENT_GET_NEXT_Z, &r, Real64x3{0.3 * M, 0.2 * M, 1e4}, Real64x3{0.3 * M, 0.2 * M, -1e4});
    ASSERT_EQ(r.isHit, 1);
    EXPECT_DOUBLE_EQ(r.vHitPoint.z, 0.0);
    EXPECT_EQ(Terrain_GetActiveHeightmap(0), FirstMap(a));
    FirstMap(b)->nDrawCacheIndex = 4;
    r = TraceLinesResult{};
    Ask(Task(b), QTASK_EVENT_TRACE_LINES, &r, Real64x3{1000 * M, 0.2 * M, 1e4}, Real64x3{1000 * M, 0.2 * M, -1e4});
    ASSERT_EQ(r.isHit, 1);
    EXPECT_NEAR(r.vHitPoint.z, 5000.0, 0.01);
    EXPECT_EQ(Terrain_GetActiveHeightmap(0), FirstMap(b));
    EXPECT_EQ(FirstMap(b)->nDrawCacheIndex, -1);
    EXPECT_EQ(Terrain_GetActiveTerrain(), Task(b));
    // Both terrains are asked by the world: the nearer ground wins.
    EXPECT_NEAR(Probe(0.3 * M, 0.2 * M, 1e4, -2e4).vHitPoint.z, 5000.0, 0.01);
}

TEST_F(TerrainQueryTest, ATerrainWithoutMapsAnswersNothing) {
    NewTerrain(16.0f, 16.0f);
    // Without maps, neither a probe nor a trace reports a hit.
    EXPECT_EQ(Probe(0.0, 0.0, 1e4, -2e4).isHit, 0);
    EXPECT_EQ(Trace(Real64x3{0, 0, 1e4}, Real64x3{1, 1, -1e4}).isHit, 0);
}

}  // namespace
