// The sample mission's level as a dedicated server loads it: its ground is
// one terrain with the yard map.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "level/level.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using TerrainLevelTest = vaq2test::SampleGameFixture;

// The fixture has loaded the sample mission before the body runs, so the world's terrain list must
// be the terrain module's own list and hold exactly one terrain.
TEST_F(TerrainLevelTest, TheSampleLevelStandsOnOneTerrainWithTheYardMap) {
    ASSERT_NE(GameState_GetGame(), nullptr);
    ASSERT_NE(World_ptActiveWorld, nullptr);
    const QTaskList* list = World_ptActiveWorld->ptTerrainQTaskList;
    ASSERT_EQ(list, Terrain_GetQTaskList());
    ASSERT_EQ(QTaskList_GetCount(list), 1u);
    QTask* terrain = QTaskList_Get(list, 0);
    // The terrain's nearest ancestor of the static task's type must be the level's static task
    // itself, which places the ground in the static part of the level.
    EXPECT_EQ(QTask_GetFirstParentOfType(terrain, Level_GetStaticQTask()->nType), Level_GetStaticQTask());
    EXPECT_EQ(Terrain_GetActiveTerrain(), terrain);
    const auto* map = reinterpret_cast<const TerrainMap*>(QTask_GetFirstChildOfType(terrain, TerrainMap_GetQTaskType()));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->nActiveWidth, 128);
    EXPECT_EQ(map->nActiveHeight, 128);
    // Read in place from the mission's map pack: flat, with the rise along +y.
    EXPECT_EQ(map->isHeightsFromFile, 1);
    // z starts at -1 so that a call which leaves it untouched fails the check for 0.
    double z = -1.0;
    Terrain_GetZFromWorldCoordinates(0.0, 0.0, &z);
    EXPECT_DOUBLE_EQ(z, 0.0);
    // With 4096 units to a metre, 64 m along +y should stand 4 m high: 4 × 4096 = 16384.
    Terrain_GetZFromWorldCoordinates(0.0, 64.0 * 4096.0, &z);
    EXPECT_DOUBLE_EQ(z, 4.0 * 4096.0);
    // A 128-wide map halves seven times down to one entry, which gives 8 levels; the single entry
    // of level 0 spans the whole map, so its maximum is the rise's top.
    EXPECT_EQ(map->nMinMaxLevels, 8);
    EXPECT_FLOAT_EQ(map->aptMinMax[0][0].fMax, 4.0f * 4096.0f);
}

TEST_F(TerrainLevelTest, TheServersGroundProbesMeetTheYardAndFallThroughItsHole) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
    constexpr double M = 4096.0;
    const struct {
        const char* what;
        double x, y;
        int32_t isHit;
        double z;
    } probes[] = {
        {"the yard's centre", 0, 0, 1, 0},
        {"the top of the rise", 10 * M, 63.5 * M, 1, 4 * M},
        {"the hole", -60 * M, -60 * M, 0, 0},
        {"the hole's edge", -58 * M, -61 * M, 0, 0},
        {"beside the hole", -57.5 * M, -60 * M, 1, 0},
    };
    // Each probe starts 10 m above its point with a depth of -20 m, so ground anywhere from +10 m
    // to -10 m is in reach.
    for (const auto& p : probes) {
        const Real64x3 from{p.x, p.y, 10 * M};
        const double depth = -20 * M;
        TraceLinesResult r{};
        World_GetNextZ(World_ptActiveWorld, &r, &from, 1, &depth, QTASK_EVENT_NULL, nullptr, 0x80000000u);
        ASSERT_EQ(r.isHit, p.isHit) << p.what;
        // Only a hit carries a meaningful point; the hole and its edge report no hit at all.
        if (p.isHit) {
            EXPECT_DOUBLE_EQ(r.vHitPoint.z, p.z) << p.what;
        }
    }
    // A shot down the rise meets its slope.
    const Real64x3 from{0, 40 * M, 6 * M}, to{0, 70 * M, 2 * M};
    // The segment drops 4 m over 30 m along y; the checks put the meeting point past 55.5 m and
    // below the rise's 4 m top.
    TraceLinesResult shot{};
    World_TraceLines(World_ptActiveWorld, &shot, &from, &to, 1, QTASK_EVENT_NULL, nullptr, 0x80000000u);
    ASSERT_EQ(shot.isHit, 1);
    EXPECT_GT(shot.vHitPoint.y, 55.5 * M);
    EXPECT_LT(shot.vHitPoint.z, 4 * M);
    // The loaded rectangle rebuilt the terrain's mesh around its hole.
    const QTask* terrain = QTaskList_Get(World_ptActiveWorld->ptTerrainQTaskList, 0);
    // The discard child and its two discards are what cut the hole that the probes fall through.
    EXPECT_NE(QTask_GetFirstChildOfType(terrain, DiscardTask_GetQTaskType()), nullptr);
    EXPECT_EQ(reinterpret_cast<const Terrain*>(terrain)->tDiscard.nDiscards, 2);
}

}  // namespace
