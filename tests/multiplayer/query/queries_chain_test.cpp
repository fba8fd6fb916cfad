// A test server as the program starts it: the whole start-up chain on the
// built sample data, the transport's server role on loopback, and the network
// manager's query responders, read by the stock query tool.
#include <algorithm>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_clock.h"
#include "foundation/app.h"
#include "foundation/pc_appcontext.h"
#include "multiplayer/networkcommand.h"
#include "query_fixture.h"

namespace {

constexpr int32_t kSampleMissionID = 101;  // data/missions/mp01

// Builds the responders the way the network manager does at start-up, on a loopback game server
// from the transport's server role; nothing is answered except while Serve runs, which the query
// tool's wait loop keeps calling.
class QueryChainTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // A skip here still runs TearDown, which is why TearDown checks ptRoot_ and ptServer_
        // before using them.
        if (access("/usr/bin/quakestat", X_OK) != 0) GTEST_SKIP() << "quakestat (Debian package qstat) is not installed";
        // Kept so TearDown can put back the application port that this set-up overwrites.
        nOldPort_ = AppContext_GetPort();
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager_ = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);  // the hosting server
        // Starts from a default-built settings record so values from an earlier test cannot reach
        // the answers.
        ServerSettings* s = NetManager_GetActiveSettngs();
        *s = ServerSettings{};
        // The answers take the name and the player limit from the configuration.
        std::snprintf(ServerConfig_tServerConfig.zName, sizeof ServerConfig_tServerConfig.zName, "%s",
                      "Chain test server");
        ServerConfig_tServerConfig.nMaxPlayers = 16;
        NetManager_UpdateServerSettings();
        // Set after the update; both protocols must then report this mission's map, mp01.
        s->nMissionID = kSampleMissionID;
        // With nPublic 0 the manager makes a private-mode GameSpy responder, which sends no
        // heartbeats.
        ServerConfig_tServerConfig.nPublic = 0;
        // A game port whose neighbour at + 123 is free too.
        for (int attempt = 0; attempt < 20 && !ptServer_; ++attempt) {
            ptServer_ = StartLoopbackServer(s);
            ASSERT_NE(ptServer_, nullptr);
            nPort_ = querytest::PortOf(Network_GetSocket());
            // The probe is closed at once so the ASE task made below can bind the same port.
            const int probe = querytest::OpenLoopback(static_cast<uint16_t>(nPort_ + ASEQUERY_PORT_OFFSET));
            if (probe >= 0) {
                close(probe);
                break;
            }
            Network_StopServer(ptServer_);
            Network_CloseGlobalUDPSocket();
            ptServer_ = nullptr;
        }
        ASSERT_NE(ptServer_, nullptr);
        // Set before the create calls, which give both responders this game port.
        AppContext_SetPort(nPort_);
        NetManager_CreateGameSpy();
        NetManager_CreateASE();
        ptGameSpy_ = QTask_GetFirstChildOfType(ptNetManager_, GameSpy_GetQTaskType());
        ptASE_ = QTask_GetFirstChildOfType(ptNetManager_, ASE_GetQTaskType());
        ASSERT_NE(ptGameSpy_, nullptr);
        ASSERT_NE(ptASE_, nullptr);
        ASSERT_EQ(reinterpret_cast<ASEQTask*>(ptASE_)->isActive, 1);
    }
    void TearDown() override {
        if (ptRoot_) QTask_Delete(ptRoot_);
        if (ptServer_) Network_StopServer(ptServer_);
        Network_CloseGlobalUDPSocket();
        AppContext_SetPort(nOldPort_);
        ChainFixture::TearDown();
    }
    // One server pass: a 5 ms wait for traffic, the transport's run, then one run event for each
    // responder; RunQueryTool repeats it until the tool ends or 10 s pass.
    void Serve() {
        Network_Wait(5);
        Network_RunServer(ptServer_);
        QTask_TriggerQTaskEventNoContext(ptGameSpy_, QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(ptASE_, QTASK_EVENT_RUN);
    }
    // Asks for players (-P) and rules (-R) in raw form with comma separators; the first line is
    // the server summary, the second the rules, and each later line one player.
    std::vector<std::vector<std::string>> Query(const char* protocol) {
        const std::string at = "127.0.0.1:" + std::to_string(nPort_);
        return querytest::RawLines(querytest::RunQueryTool({protocol, at, "-P", "-R", "-raw", ","}, [this] { Serve(); }));
    }
    // The client's statistics start at zero; callers set the frags they need on the returned
    // client.
    NetworkClient* AddPlayer(int32_t id, const char* name, int32_t team) {
        NetworkClientParams p{};
        p.nNetworkID = id;
        p.nTeam = team;
        p.zName = name;
        p.zSideName = "";
        return Client_New(ptNetManager_, &p);
    }

    int32_t nOldPort_ = 0;
    int32_t nPort_ = 0;
    NetworkContext* ptServer_ = nullptr;
    QTask* ptRoot_ = nullptr;
    QTask* ptNetManager_ = nullptr;
    QTask* ptGameSpy_ = nullptr;
    QTask* ptASE_ = nullptr;
};

TEST_F(QueryChainTest, BothProtocolsReportTheSampleMapAndThePlayers) {
    AddPlayer(1, "north", 0)->tStats.nFrags = 4;
    AddPlayer(2, "south", 1)->tStats.nFrags = 9;
    // Both protocols must give the same summary from the same server state.
    for (const char* protocol : {"-gps", "-eye"}) {
        SCOPED_TRACE(protocol);
        const auto lines = Query(protocol);
        ASSERT_GE(lines.size(), 4u);
        ASSERT_GE(lines[0].size(), 6u);
        EXPECT_EQ(lines[0][2], "Chain test server");
        EXPECT_EQ(lines[0][3], "mp01");
        EXPECT_EQ(lines[0][4], "16");
        EXPECT_EQ(lines[0][5], "2");
        // The chain starts a dedicated server.
        EXPECT_NE(std::find(lines[1].begin(), lines[1].end(), "dedicated=1"), lines[1].end());
        std::vector<std::string> names;
        // Each player line becomes name/frags, e.g. north/4; sorting makes the check independent
        // of player order.
        for (size_t i = 2; i < lines.size(); ++i) names.push_back(lines[i][0] + "/" + lines[i].at(1));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"north/4", "south/9"}));
    }
}

// A setting changed at the console reaches the next answer of either
// responder, though nothing else refreshed the settings record.
TEST_F(QueryChainTest, AnswersFollowTheConsolesSettingChanges) {
    // Installs the tick table for the rest of the test and removes it on every exit, a failed
    // ASSERT included.
    struct TickClock {
        TickClock() { FlowClock_InstallTable(&vaq2test::kTickClock); }
        ~TickClock() { FlowClock_InstallTable(nullptr); }
    } clock;
    ASSERT_EQ(Query("-gps").at(0).at(2), "Chain test server");
    NetworkCommand_ParseEvalCommandLine("lo svname(\"Saturday\")");
    NetworkCommand_ParseEvalCommandLine("lo maxplayers 12");
    // One clock tick passes between the console changes and the next queries.
    ++vaq2test::gTicks;
    for (const char* protocol : {"-gps", "-eye"}) {
        SCOPED_TRACE(protocol);
        const auto lines = Query(protocol);
        ASSERT_GE(lines.size(), 1u);
        ASSERT_GE(lines[0].size(), 5u);
        EXPECT_EQ(lines[0][2], "Saturday");
        EXPECT_EQ(lines[0][4], "12");
    }
}

}  // namespace
