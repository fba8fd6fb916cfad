// The sample mission's match, hosted: its objective round with the spawn
// areas of either side, a round the attackers win, the score limit that ends
// the map in the next map of the list, and what an idle server sends a player.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "foundation/qreference.h"
#include "game/flow.h"
#include "game/game.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "level/level.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/teammanager.h"
#include "objects/generictba.h"
#include "objects/terminal.h"
#include "weapons/c4bomb.h"

namespace {

using SampleRoundTest = vaq2test::SampleGameFixture;

void Tick(int32_t n) {
    for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
}

TEST_F(SampleRoundTest, TheMatchHasThreeObjectivesAndASpawnAreaForEachSide) {
    ASSERT_TRUE(NetMission_IsMission());
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
    EXPECT_EQ(NetMission_GetAttackingTeam(), 0);
    EXPECT_EQ(NetMission_GetDefendingTeam(), 1);
    for (int32_t order = 1; order <= 3; ++order) EXPECT_NE(NetMission_GetObjective(order), nullptr) << order;
    const struct {
        int32_t nLevelID;
        int32_t nTeam;
    } areas[] = {{301, 0}, {302, 1}};
    for (const auto& a : areas) {
        QTask* area = Level_GetQTaskFromLevelQTaskID(a.nLevelID);
        ASSERT_NE(area, nullptr) << a.nLevelID;
        EXPECT_EQ(SpawnArea_GetTeam(area), a.nTeam);
        EXPECT_EQ(area->ptParent, NetMission_GetObjective(1)) << "an area serves its objective";
    }
}

TEST_F(SampleRoundTest, ARoundWonAtTheScoreLimitEndsInTheNextMap) {
    ASSERT_TRUE(NetMission_IsMission());
    ASSERT_GT(TeamManager_GetScore(0), -1);
    // One round short of the limit of 3.
    TeamManager_SetScore(0, 2);
    TeamManager_SetScore(1, 0);
    ASSERT_FALSE(MapControl_isChangeMapNow());
    QReference* marker = QTask_NewQTaskRef(QTask_NewFn(Level_GetStaticQTask(), QTask_GetBaseQTaskType(), nullptr));
    // The attackers blow up the bomb area, hack the terminal and finish the
    // timed objective: the objectives are taken in order.
    C4BombArea_Get(Level_GetQTaskFromLevelQTaskID(70))->isExploded = 1;
    reinterpret_cast<Terminal*>(Level_GetQTaskFromLevelQTaskID(27))->isHacked = 1;
    reinterpret_cast<GenericTBA*>(Level_GetQTaskFromLevelQTaskID(28))->isFinished = 1;
    int32_t ticks = 0;
    while (NetMission_GetCurrentObjective() != 0 && ticks < 30) {
        Tick(1);
        ++ticks;
    }
    ASSERT_EQ(NetMission_GetCurrentObjective(), 0) << "the round is over";
    for (int32_t order = 1; order <= 3; ++order) EXPECT_NE(NetMission_GetObjective(order), nullptr);
    Tick(1);
    EXPECT_EQ(TeamManager_GetScore(0), 3) << "the attackers win the round";
    EXPECT_EQ(TeamManager_GetScore(1), 0);
    EXPECT_TRUE(MapControl_isChangeMapNow());
    // The 20 s pause, then the change; the flow loads the map.
    Tick(600);
    App_Run();
    EXPECT_EQ(QReference_GetQTask(marker), nullptr) << "the level was loaded anew";
    QTask_DeleteQTaskRef(marker);
    EXPECT_EQ(GameState_GetGameMission(), 101);
    EXPECT_EQ(TeamManager_GetScore(0), 0);
    EXPECT_FALSE(MapControl_isChangeMapNow());
    ASSERT_TRUE(NetMission_IsMission());
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
}

// Guaranteed messages cost the client an acknowledgement and a place in the
// server's resend queue: an idle game has little to say guaranteed.
int32_t g_guaranteedToIdle = 0;

TEST_F(SampleRoundTest, AnIdleServerSendsAPlayerAtMostOneGuaranteedMessageASecond) {
    NetworkClientParams params{};
    params.nNetworkID = 3;
    params.nTeam = 1;
    params.zName = "Idle";
    ASSERT_NE(Client_New(&NetManager_GetManager()->tQTask, &params), nullptr);
    g_guaranteedToIdle = 0;
    NetManager_SetSendObserver([](int32_t destination, int32_t, int32_t unreliable, const uint8_t*, int32_t) {
        if (destination == 3 && unreliable == 0) ++g_guaranteedToIdle;
    });
    constexpr int32_t kSeconds = 20;
    const int32_t start = FlowClock_GetTicks();
    for (int32_t cycles = 0; FlowClock_GetTicks() - start < kSeconds * 30 && cycles < 1000000; ++cycles) App_Run();
    NetManager_SetSendObserver(nullptr);
    ASSERT_GE(FlowClock_GetTicks() - start, kSeconds * 30);
    EXPECT_LE(g_guaranteedToIdle, kSeconds) << g_guaranteedToIdle << " guaranteed messages in " << kSeconds << " s";
}

}  // namespace
