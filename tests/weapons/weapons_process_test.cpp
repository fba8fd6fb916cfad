// The server on the sample data: its weapon and ammunition definitions load,
// link and get their animation tables without a word in the warning log; raw
// peers' weapon requests are refused or passed on by what their bodies can do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/server_process.h"
#include "common/test_support.h"
#include "multiplayer/peer_server_fixture.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::ServerRun;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(WeaponsProcess, ServerHostingTheSampleMissionStopsCleanly) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    ASSERT_TRUE(vaq2test::RunServerUntilStopped(run, "srv1", &server));
    const std::vector<std::string> logs = vaq2test::ServerWarningLogs(run, "srv1");
    EXPECT_FALSE(logs.empty()) << "no warning log";
    for (const std::string& path : logs) {
        const std::string log = Lower(vaq2test::ReadFile(path));
        EXPECT_EQ(log.find("weapon"), std::string::npos) << log;
        EXPECT_EQ(log.find("ammo"), std::string::npos) << log;
    }
    const std::string err = Lower(server->Stderr());
    EXPECT_EQ(err.find("weapon"), std::string::npos) << err;
    EXPECT_EQ(err.find("tolve"), std::string::npos) << err;
}

using vaq2test::Bytes;
using vaq2test::Code;
using vaq2test::LE32;
using vaq2test::PeerPlayer;
using vaq2test::Put32;
using vaq2test::SpawnRequest;

// Team 0's and team 1's spawn areas of the sample mission.
constexpr int32_t TEAM0_SPAWN_AREA = 301;
constexpr int32_t TEAM1_SPAWN_AREA = 302;

// The player's request to take a weapon in hand.
Bytes Activate(int32_t id, const char* weapon) {
    Bytes m(52, 0);
    Put32(&m, 0, Code("WSAT"));
    Put32(&m, 8, uint32_t(id));
    m[16] = 1;  // the sender's own body
    std::memcpy(m.data() + 20, weapon, std::strlen(weapon));
    return m;
}

// A shot with every other field zero: only who sends it matters here.
Bytes Fire(int32_t id) {
    Bytes m(48, 0);
    Put32(&m, 0, Code("WSFR"));
    Put32(&m, 8, uint32_t(id));
    m[16] = 1;
    return m;
}

int32_t CountOf(const PeerPlayer& p, const std::string& code) {
    int32_t n = 0;
    for (const std::string& c : p.Codes()) n += c == code ? 1 : 0;
    return n;
}

class WeaponsPeerTest : public vaq2test::PeerServerTest {
protected:
    // Asks to spawn in the area: the grant flag of the answer naming the peer, -1 without one.
    int32_t Spawn(PeerPlayer* p, int32_t area) {
        const size_t seen = p->messages().size();
        const int32_t before = CountOf(*p, "SPWN");
        p->SendGuaranteed(SpawnRequest(p->id(), area));
        // Other players' spawns reach every peer too.
        for (int32_t count = before + 1; count <= before + 4; ++count) {
            if (!p->WaitForCode("SPWN", count, MESSAGE_TIMEOUT_MS)) return -1;
            for (size_t k = seen; k < p->messages().size(); ++k) {
                const Bytes& s = p->messages()[k];
                if (s.size() == 20 && LE32(s.data()) == Code("SPWN") && int32_t(LE32(s.data() + 8)) == p->id())
                    return s[16];
            }
        }
        return -1;
    }
};

TEST_F(WeaponsPeerTest, ABodilessRequestIsRefusedInTheLogAndASpawnedPlayersReachesTheOthers) {
    if (!run_.IsReady()) GTEST_SKIP() << "the sample data is not built";
    server_ = run_.StartServer("srv1");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->WaitForLog(vaq2test::SERVER_LISTENING, vaq2test::PROCESS_START_TIMEOUT_MS))
        << server_->Describe();
    PeerPlayer* shooter = Join("Shooter");
    ASSERT_NE(shooter, nullptr) << server_->Describe();
    PeerPlayer* watcher = Join("Watcher");
    ASSERT_NE(watcher, nullptr) << server_->Describe();

    // Joined, not spawned: there is no body to shoot with.
    shooter->SendGuaranteed(Fire(shooter->id()));
    const std::string refused =
        "Server: dropped weapon event of no living body from client " + std::to_string(shooter->id());
    EXPECT_TRUE(server_->WaitForLog(refused, MESSAGE_TIMEOUT_MS)) << server_->Describe();

    ASSERT_EQ(Spawn(shooter, TEAM0_SPAWN_AREA), 1) << server_->Describe();
    if (Spawn(watcher, TEAM0_SPAWN_AREA) != 1) {
        ASSERT_EQ(Spawn(watcher, TEAM1_SPAWN_AREA), 1) << server_->Describe();
    }
    // A living body takes the knife: the watcher is told.
    shooter->SendGuaranteed(Activate(shooter->id(), "WEAPON_ID_KNIFE"));
    ASSERT_TRUE(watcher->WaitForCode("WSAT", 1, MESSAGE_TIMEOUT_MS)) << server_->Describe();
    bool isNamed = false;
    for (const Bytes& m : watcher->messages()) {
        if (m.size() != 52 || LE32(m.data()) != Code("WSAT")) continue;
        EXPECT_EQ(int32_t(LE32(m.data() + 8)), shooter->id());
        isNamed = std::strncmp(reinterpret_cast<const char*>(m.data() + 20), "WEAPON_ID_KNIFE", 32) == 0;
    }
    EXPECT_TRUE(isNamed);
    EXPECT_EQ(CountOf(*watcher, "WSFR"), 0) << "the refused shot was not passed on";
}

}  // namespace
