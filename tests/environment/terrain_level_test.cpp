// The sample mission's level as a dedicated server loads it: its ground is
// one terrain with the yard map.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "environment/terrain.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "game/level.h"
#include "world/world.h"

namespace {

using TerrainLevelTest = vaq2test::SampleGameFixture;

TEST_F(TerrainLevelTest, TheSampleLevelStandsOnOneTerrainWithTheYardMap) {
    ASSERT_NE(Game_GetGame(), nullptr);
    ASSERT_NE(World_ptActiveWorld, nullptr);
    const QTaskList* list = World_ptActiveWorld->ptTerrainQTaskList;
    ASSERT_EQ(list, Terrain_GetQTaskList());
    ASSERT_EQ(QTaskList_GetCount(list), 1u);
    QTask* terrain = QTaskList_Get(list, 0);
    EXPECT_EQ(QTask_GetFirstParentOfType(terrain, Level_GetStaticQTask()->nType), Level_GetStaticQTask());
    EXPECT_EQ(Terrain_GetActiveTerrain(), terrain);
    const auto* map = reinterpret_cast<const TerrainMap*>(QTask_GetFirstChildOfType(terrain, TerrainMap_GetQTaskType()));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->nActiveWidth, 128);
    EXPECT_EQ(map->nActiveHeight, 128);
    // Read in place from the mission's map pack: flat, with the rise along +y.
    EXPECT_EQ(map->isHeightsFromFile, 1);
    double z = -1.0;
    Terrain_GetZFromWorldCoordinates(0.0, 0.0, &z);
    EXPECT_DOUBLE_EQ(z, 0.0);
    Terrain_GetZFromWorldCoordinates(0.0, 64.0 * 4096.0, &z);
    EXPECT_DOUBLE_EQ(z, 4.0 * 4096.0);
    EXPECT_EQ(map->nMinMaxLevels, 8);
    EXPECT_FLOAT_EQ(map->aptMinMax[0][0].fMax, 4.0f * 4096.0f);
}

}  // namespace
