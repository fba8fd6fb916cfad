// The client record's own rules: the spawn price over the time since death,
// for attackers, defenders and team killers.
#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "foundation/qtask.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"

namespace {

class ClientTest : public testing::Test {
protected:
    void SetUp() override {
        vaq2test::OpenChain();
        *NetManager_GetActiveSettngs() = ServerSettings{};
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);
    }
    void TearDown() override {
        QTask_Delete(ptRoot_);
        vaq2test::CloseChain();
    }
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name, int32_t flags = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = flags;
        params.zName = name;
        return Client_New(ptManager_, &params);
    }

    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
};

// The price falls from the full price to 0 over the free time, rounded down
// to a multiple of 50; a defender's full price is the attacker's x 0.7 in
// single precision, truncated (1000 gives 699, 2000 gives 1399).
TEST_F(ClientTest, SpawnPriceFallsOverTheFreeTime) {
    const int32_t defenders = NetMission_GetDefendingTeam();
    const int32_t attackers = 1 - defenders;
    const struct {
        const char* name;
        int32_t nCost;
        int32_t nTimer;  // seconds
        int32_t nTeam;
        int32_t nTeamKills;
        int32_t nDeaths;
        int32_t nSinceDeathMs;
        int32_t nPrice;
    } rows[] = {
        {"first spawn is free", 1000, 20, attackers, 0, 0, 0, 0},
        {"just died", 1000, 20, attackers, 0, 1, 0, 1000},
        {"half the free time", 1000, 20, attackers, 0, 1, 10000, 500},
        {"just before half", 1000, 20, attackers, 0, 1, 9990, 500},
        {"free time over", 1000, 20, attackers, 0, 1, 20001, 0},
        {"defender 699 rounds to 650", 1000, 20, defenders, 0, 1, 0, 650},
        {"defender 1399 rounds to 1350", 2000, 20, defenders, 0, 1, 0, 1350},
        {"defender at half the time", 1000, 20, defenders, 0, 1, 10000, 350},
        {"two team kills triple price", 1000, 20, attackers, 2, 1, 0, 3000},
        {"and the free time", 1000, 20, attackers, 2, 1, 30000, 1500},
        {"no cost", 0, 20, attackers, 0, 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerSettings* s = NetManager_GetActiveSettngs();
        s->nSpawnCost = row.nCost;
        s->nSpawnTimer = row.nTimer;
        NetworkClient* c = AddClient(3, row.nTeam, "A");
        c->nTeamKills = row.nTeamKills;
        c->tStats.nDeaths = row.nDeaths;
        // A millisecond or two pass before the price is read: the rows stay
        // clear of the steps.
        c->nDeathTime = NetManager_GetTimer() - row.nSinceDeathMs;
        EXPECT_EQ(Client_CostToSpawn(c), row.nPrice);
        QTask_Delete(&c->tQTask);
    }
}

}  // namespace
