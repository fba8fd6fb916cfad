// A dedicated server process against scripted raw peers: the connect
// decisions in their order, what a newcomer and the players present receive,
// and the id pool running out.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "peer_server_fixture.h"

namespace vaq2test {
namespace {

class SessionPeerTest : public PeerServerTest {
protected:
    // A server on the sample mission with these configuration lines.
    GameProcess* StartServer(const std::vector<std::string>& config) {
        if (!run_.IsReady()) return nullptr;
        run_.WriteNetworkConfig("srv1", config);
        GameProcess* server = run_.StartServer("srv1");
        if (!server || !server->WaitForLog("Consoled created", PROCESS_START_TIMEOUT_MS)) return nullptr;
        return server;
    }
};

int32_t I32(const Bytes& m, size_t at) { return int32_t(LE32(m.data() + at)); }
std::string Text(const Bytes& m, size_t at, size_t room) {
    const char* p = reinterpret_cast<const char*>(m.data() + at);
    return std::string(p, strnlen(p, room));
}

// The decisions come in their order: the password before a full server, the
// map after it; every refusal names its reason.
TEST_F(SessionPeerTest, ConnectDecisionsComeInTheirOrder) {
    server_ = StartServer({"lo svpassword(\"secret12\");", "lo maxplayers(2);"});
    ASSERT_NE(server_, nullptr) << "the server did not start";

    PeerPlayer wrongMap(run_.serverPort());
    EXPECT_EQ(wrongMap.Connect(3, "secret12", CONNECT_TIMEOUT_MS), 4);
    EXPECT_TRUE(server_->WaitForLog("IsClientMapCorrect: Client 3 Server 101\n", PROCESS_STEP_TIMEOUT_MS))
        << server_->Describe();

    // Agreeing in the first 8 characters is enough.
    ASSERT_NE(Join("Peer1", "secret12"), nullptr) << server_->Describe();
    ASSERT_NE(Join("Peer2", "secret12andmore"), nullptr) << server_->Describe();

    const struct {
        const char* password;
        int32_t result;
    } cases[] = {
        {"wrong", 1},     // the password test comes before the full server
        {"secret12", 3},  // full
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        PeerPlayer late(run_.serverPort());
        EXPECT_EQ(late.Connect(SAMPLE_MISSION_ID, c.password, CONNECT_TIMEOUT_MS), c.result);
    }
    EXPECT_TRUE(server_->WaitForLog("IsPasswordCorrect: Incorrect: FAILED\n", PROCESS_STEP_TIMEOUT_MS));
}

// A newcomer to three players gets one CRPL per player present (not
// announced), then INIT and its own SETT; the three get its CRPL, announced.
TEST_F(SessionPeerTest, ANewcomerLearnsThePlayersPresentAndTheyLearnOfHim) {
    server_ = StartServer({});
    ASSERT_NE(server_, nullptr) << "the server did not start";
    std::vector<PeerPlayer*> present;
    for (const char* name : {"Peer1", "Peer2", "Peer3"}) {
        present.push_back(Join(name));
        ASSERT_NE(present.back(), nullptr) << server_->Describe();
    }
    PeerPlayer newcomer(run_.serverPort());
    ASSERT_EQ(newcomer.Connect(SAMPLE_MISSION_ID, "", CONNECT_TIMEOUT_MS), 0);
    newcomer.SendGuaranteed(CrplMessage(newcomer.id(), 0, "Newcomer", "vaq0_1"));
    ASSERT_TRUE(newcomer.WaitForCode("SETT", 1, MESSAGE_TIMEOUT_MS)) << server_->Describe();

    const std::vector<Bytes>& got = newcomer.messages();
    ASSERT_GE(got.size(), 5u);
    const std::vector<std::string> codes = newcomer.Codes();
    EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 5),
              (std::vector<std::string>{"CRPL", "CRPL", "CRPL", "INIT", "SETT"}));
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(got[k].size(), 224u);
        EXPECT_EQ(I32(got[k], 8), present[k]->id());
        EXPECT_EQ(Text(got[k], 144, 64), "Peer" + std::to_string(k + 1));
        EXPECT_EQ(got[k][137], 0) << "announce flag";
    }
    ASSERT_EQ(got[3].size(), 376u);
    // The settings go out before the newcomer's own record is made.
    EXPECT_EQ(got[3][12 + 81], 3) << "players in the settings";
    ASSERT_EQ(got[4].size(), 88u);
    EXPECT_EQ(I32(got[4], 8), newcomer.id());
    EXPECT_EQ(I32(got[4], 16), 0) << "model";
    EXPECT_EQ(I32(got[4], 20), 1) << "face";
    EXPECT_EQ(Text(got[4], 24, 64), "Newcomer");

    for (PeerPlayer* p : present) {
        const Bytes* crpl = nullptr;
        for (int32_t waited = 0; !crpl && waited < MESSAGE_TIMEOUT_MS; waited += 50) {
            p->Pump(50);
            for (const Bytes& m : p->messages())
                if (LE32(m.data()) == Code("CRPL") && I32(m, 8) == newcomer.id()) crpl = &m;
        }
        ASSERT_NE(crpl, nullptr);
        EXPECT_EQ((*crpl)[137], 1) << "announce flag";
        EXPECT_EQ(Text(*crpl, 144, 64), "Newcomer");
    }
}

// Connects that never complete their join (no CRPL follows) hold only a few
// ids at once, the oldest giving way to each new one: 40 of them, as many as
// a stranger sends for nothing, still get ids in pool order, and a real client
// that announces itself at once joins. Before, the 34 first emptied the pool
// and every later join, real or not, was refused.
TEST_F(SessionPeerTest, UnfinishedJoinsHoldOnlyAFewIdsAndARealClientStillJoins) {
    server_ = StartServer({});
    ASSERT_NE(server_, nullptr) << "the server did not start";
    std::vector<std::unique_ptr<PeerPlayer>> holders;
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < 40; ++k) {
        holders.push_back(std::make_unique<PeerPlayer>(run_.serverPort()));
        ASSERT_EQ(holders.back()->Connect(SAMPLE_MISSION_ID, "", CONNECT_TIMEOUT_MS), 0) << k << server_->Describe();
        ids.push_back(holders.back()->id());
    }
    for (int32_t k = 0; k < 34; ++k) EXPECT_EQ(ids[size_t(k)], k + 1);
    for (int32_t k = 34; k < 40; ++k) EXPECT_TRUE(ids[size_t(k)] >= 1 && ids[size_t(k)] <= 34) << ids[size_t(k)];
    EXPECT_TRUE(server_->WaitForLog("Join of [1][127.0.0.1:", PROCESS_STEP_TIMEOUT_MS)) << server_->Describe();
    EXPECT_EQ(server_->MultiplayerLog().find("Server_PopFreeNID failed"), std::string::npos) << server_->Describe();
    PeerPlayer* real = Join("Real");
    ASSERT_NE(real, nullptr) << server_->Describe();
}

// A client names its body's model; one the server does not have dresses the
// body in its side's default, and the server goes on and stops in order.
TEST_F(SessionPeerTest, APeerNamingAModelTheServerLacksStillPlays) {
    server_ = StartServer({});
    ASSERT_NE(server_, nullptr) << "the server did not start";
    PeerPlayer* peer = Join("Nobody", "", "nobody_1");
    ASSERT_NE(peer, nullptr) << server_->Describe();
    peer->Pump(200);
    EXPECT_TRUE(server_->IsRunning()) << server_->Describe();
}

}  // namespace
}  // namespace vaq2test
