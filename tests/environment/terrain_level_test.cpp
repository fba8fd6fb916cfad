// The sample mission's level as a dedicated server loads it: its ground is
// one terrain with the yard map.
#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "environment/terrain.h"
#include "foundation/app.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "game/app.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/level.h"
#include "world/world.h"

namespace {

int32_t g_now = 0;
int32_t FakeClock() { return g_now; }
void FakeWait(int32_t ms) { g_now += ms; }
void FakeSleep(int32_t) {}

class TerrainLevelTest : public vaq2test::ChainFixture {
protected:
    std::vector<const char*> ChainArgs() const override {
        return {vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION, port_.c_str()};
    }
    std::string port_ = vaq2test::PortOption(vaq2test::FreeLoopbackPort());
    void SetUp() override {
        g_now = 0;
        Flow_SetClockFn(FakeClock);
        Flow_SetWaitFn(FakeWait);
        Flow_SetSleepFn(FakeSleep);
        ChainFixture::SetUp();
        Flow_New(nullptr);
        Main_SetContinueStatus(1);
        Flow_RequestEvent(FLOW_EVENT_GAME);
        App_Run();
    }
    void TearDown() override {
        App_SetNetworkInterruptFns(nullptr, nullptr);
        QTask_Delete(Flow_GetQTask());
        Flow_SetSleepFn(nullptr);
        Flow_SetWaitFn(nullptr);
        Flow_SetClockFn(nullptr);
        ChainFixture::TearDown();
    }
};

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
