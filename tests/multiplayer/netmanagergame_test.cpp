// The session's answers behind gameplay's game-message door: installed while
// the session manager is open, each the same as the session module's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sent_messages.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/netgame.h"
#include "multiplayer/client.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"

namespace vaq2test {
namespace {

class NetGameSessionTest : public ChainFixture {
protected:
    // SetUp order matters. The manager must exist before Add, because each client is created under
    // the manager's tQTask, and the ASSERT stops the test before a null manager is used.
    // g_sentMessages is cleared so that messages from earlier tests are not counted here.
    void SetUp() override {
        ChainFixture::SetUp();
        g_sentMessages.clear();
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root_);
        ASSERT_NE(NetManager_GetManager(), nullptr);
        body_ = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
        // In join order: the server's own record, then two players.
        Add(0, 0, "Host", CLIENT_FLAG_LOCAL);
        // Client 3 gets non-default values for the talking flag, spawn-protection ticks, spectate
        // target and human reference, so that each per-client getter has something to return.
        // Client 5 keeps its defaults so the zero and null answers can be checked.
        NetworkClient* three = Add(3, 1, "Three", 0);
        three->isSayTeamActive = 1;
        three->nSpawnProtectionTicks = 12;
        three->nSpectateTarget = 5;
        three->ptHuman = QTask_NewQTaskRef(body_);
        Add(5, 0, "Five", 0);
        // Local ID 0 is the host record flagged CLIENT_FLAG_LOCAL, which is why NetGame_IsServer
        // answers true in the first test.
        NetManager_SetLocalNetworkID(0);
    }
    // The send observer is detached first. Client 3's human reference is deleted and nulled while
    // body_ still exists, and only then is root_ deleted.
    void TearDown() override {
        NetManager_SetSendObserver(nullptr);
        if (NetworkClient* three = NetManager_GetClientFromNetworkID(3)) {
            QTask_DeleteQTaskRef(three->ptHuman);
            three->ptHuman = nullptr;
        }
        QTask_Delete(root_);
        ChainFixture::TearDown();
    }
    // Unset params fields are zero-initialised. EXPECT_NE is used instead of ASSERT_NE because
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed create
    // still returns null to the caller.
    NetworkClient* Add(int32_t id, int32_t team, const char* name, int32_t flags) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.zName = name;
        params.bFlags = flags;
        NetworkClient* c = Client_New(&NetManager_GetManager()->tQTask, &params);
        EXPECT_NE(c, nullptr);
        return c;
    }

    // root_ parents the manager and body_. body_ is a plain task that serves only as client 3's
    // human.
    QTask* root_ = nullptr;
    QTask* body_ = nullptr;
};

// Index order follows join order (0, 3, 5). Index 3 is one past the count and -1 is below it, so
// both answer -1. The unknown ID 4 answers -1 for team and spectate target and an empty name.
// root_ is no client's human, so looking it up answers -1.
TEST_F(NetGameSessionTest, MembersAreAnsweredByNetworkIdInJoinOrder) {
    ASSERT_EQ(NetGame_IsInstalled(), 1);
    EXPECT_TRUE(NetGame_IsServer());
    ASSERT_EQ(NetGame_GetClientCount(), 3);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < NetGame_GetClientCount(); ++i) order.push_back(NetGame_GetClientAt(i));
    EXPECT_EQ(order, (std::vector<int32_t>{0, 3, 5}));
    EXPECT_EQ(NetGame_GetClientAt(3), -1);
    EXPECT_EQ(NetGame_GetClientAt(-1), -1);
    EXPECT_EQ(NetGame_IsClient(5), 1);
    EXPECT_EQ(NetGame_IsClient(4), 0);
    EXPECT_EQ(NetGame_IsClientLocal(0), 1);
    EXPECT_EQ(NetGame_IsClientLocal(3), 0);
    EXPECT_EQ(NetGame_GetClientTeam(3), 1);
    EXPECT_EQ(NetGame_GetClientTeam(4), -1);
    EXPECT_STREQ(NetGame_GetClientName(5), "Five");
    EXPECT_STREQ(NetGame_GetClientName(4), "");
    EXPECT_EQ(NetGame_IsClientTalking(3), 1);
    EXPECT_EQ(NetGame_IsClientTalking(5), 0);
    EXPECT_EQ(NetGame_GetClientSpawnProtectionTicks(3), 12);
    EXPECT_EQ(NetGame_GetClientSpectateTarget(3), 5);
    EXPECT_EQ(NetGame_GetClientSpectateTarget(4), -1);
    EXPECT_EQ(NetGame_FindClientFromHuman(body_), 3);
    EXPECT_EQ(NetGame_FindClientFromHuman(root_), -1);
    EXPECT_EQ(NetGame_GetClientHuman(3), body_);
    EXPECT_EQ(NetGame_GetClientHuman(5), nullptr);
    // The delay answers are compared with the Client_ getters rather than constants, so this holds
    // for whatever values Client_New gives.
    const NetworkClient* five = NetManager_GetClientFromNetworkID(5);
    EXPECT_EQ(NetGame_GetClientLowDelay(5), Client_GetLowDelay(five));
    EXPECT_EQ(NetGame_GetClientHighDelay(5), Client_GetHighDelay(five));
    EXPECT_EQ(NetGame_GetClientDeltaSpeedForceUpdate(5), Client_GetDeltaSpeedForceUpdate(five));
}

TEST_F(NetGameSessionTest, MessagesModeAndClockAreTheSessionManagers) {
    NetManager_SetSendObserver(ObserveSentMessage);
    // Only the full 16-byte send succeeds. The 4-byte call returns -1 and records nothing, which
    // is why exactly one message is captured, with the unreliable flag passed through as 1.
    uint8_t m[16] = {0x47, 0x4D, 0x41, 0x44, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(NetGame_SendGameMessage(5, 0, 1, m, sizeof m), 0);
    EXPECT_EQ(NetGame_SendGameMessage(5, 0, 1, m, 4), -1);
    ASSERT_EQ(g_sentMessages.size(), 1u);
    EXPECT_EQ(g_sentMessages[0].nDestination, 5);
    EXPECT_EQ(g_sentMessages[0].nSender, 0);
    EXPECT_EQ(g_sentMessages[0].isUnreliable, 1);
    EXPECT_EQ(g_sentMessages[0].abMessage, std::vector<uint8_t>(m, m + sizeof m));
    EXPECT_EQ(NetGame_GetGameMessageQTaskEvent(NetManager_Code("DAMG")), NetManager_GetGameMessageDamageQTaskEvent());
    EXPECT_NE(NetGame_GetGameMessageQTaskEvent(NetManager_Code("DAMG")), QTASK_EVENT_NULL);
    // The host record keeps its local flag, yet with local ID 5 IsServer answers false, so it
    // follows the local ID set here.
    NetManager_SetLocalNetworkID(5);
    EXPECT_EQ(NetGame_GetLocalNetworkID(), 5);
    EXPECT_FALSE(NetGame_IsServer());
    // The gameplay clock is read just after the session timer, so fewer than 1000 units separate
    // them.
    const int32_t session = NetManager_GetTimer();
    EXPECT_LT(NetManager_Since(NetGame_GetTimer(), session), 1000);
    NetManager_GetManager()->nDeadTicks = 70;
    EXPECT_EQ(NetGame_GetDeadTicks(), 70);
    NetGame_ClearDeadTicks();
    EXPECT_EQ(NetManager_GetManager()->nDeadTicks, 0);
}

TEST_F(NetGameSessionTest, SettingsAndTheMatchAreReadLive) {
    // A copy of the whole config is taken and assigned back afterwards, so later tests see the
    // original bomb time, team damage and smoothing.
    const ServerConfig saved = ServerConfig_tServerConfig;
    ServerConfig_tServerConfig.nBombTime = 33;
    ServerConfig_tServerConfig.nTeamDamage = 1;
    ServerConfig_tServerConfig.nSmoothPercent = 70;
    EXPECT_EQ(NetGame_GetBombTime(), 33);
    EXPECT_EQ(NetGame_IsTeamDamage(), 1);
    EXPECT_EQ(NetGame_GetSmoothPercent(), 70);
    EXPECT_EQ(NetGame_GetUpdateNearDistance(), ServerConfig_tServerConfig.nUpdateNearDistance);
    ServerConfig_tServerConfig = saved;
    // The active settings are written in place and reset to 0, since they outlive this test.
    NetManager_GetActiveSettngs()->nBombRepositionTime = 40;
    EXPECT_EQ(NetGame_GetBombRepositionTime(), 40);
    NetManager_GetActiveSettngs()->nBombRepositionTime = 0;
    // The mission answers depend on mission state, so they are compared with NetMission's own
    // getters rather than fixed numbers.
    EXPECT_EQ(NetGame_GetAttackingTeam(), NetMission_GetAttackingTeam());
    EXPECT_EQ(NetGame_GetDefendingTeam(), NetMission_GetDefendingTeam());
    EXPECT_EQ(NetGame_IsWarmUp(), NetMission_IsWarmUp());
    EXPECT_EQ(NetGame_GetGameItemDataQTaskEvent(), NetworkGameItem_GetGetGameItemDataQTaskEvent());
    EXPECT_EQ(NetGame_GetGameItemUpdateQTaskEvent(), NetworkGameItem_GetGameItemUpdateQTaskEvent());
}

// Once a test has called CloseChain itself, TearDown skips ChainFixture::TearDown, so the chain is
// not closed a second time.
class NetGameCloseTest : public ChainFixture {
protected:
    void TearDown() override {
        if (!isClosed_) ChainFixture::TearDown();
    }
    bool isClosed_ = false;
};

// After CloseChain the door reports not installed, and its answers fall back to -1 for the local
// ID and 0 clients.
TEST_F(NetGameCloseTest, ClosingTheSessionLeavesGameplayAlone) {
    EXPECT_EQ(NetGame_IsInstalled(), 1);
    CloseChain();
    isClosed_ = true;
    EXPECT_EQ(NetGame_IsInstalled(), 0);
    EXPECT_EQ(NetGame_GetLocalNetworkID(), -1);
    EXPECT_EQ(NetGame_GetClientCount(), 0);
}

}  // namespace
}  // namespace vaq2test
