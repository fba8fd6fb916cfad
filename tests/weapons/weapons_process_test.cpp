// The server on the sample data: its weapon and ammunition definitions load,
// link and get their animation tables without a word in the warning log; raw
// peers' weapon requests are refused or passed on by what their bodies can do;
// a headless client firing from his first spawn, unwatched, has every shot
// passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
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

// The watcher's place beside the gunner's line of fire: 3 m off team 0's first
// spawn point (-42 m, 0), within the allowance a body has at its spawn; and
// the update record's heading word that turns him to +y.
constexpr int32_t WATCHER_X_CM = -3900;
constexpr int32_t WATCHER_Y_CM = 150;
constexpr uint16_t FACING_PLUS_Y = 0;  // -pi as sent: the body's heading 0
constexpr int32_t FIRST_SECONDS_MS = 2000;

// The SPWN granted to another player than the peer: its id and time stamp;
// false while none has come.
bool OthersSpawn(const PeerPlayer& p, int32_t* id, int32_t* stamp) {
    for (const Bytes& m : p.messages()) {
        if (m.size() != 20 || LE32(m.data()) != Code("SPWN") || m[16] != 1) continue;
        if (int32_t(LE32(m.data() + 8)) == p.id()) continue;
        *id = int32_t(LE32(m.data() + 8));
        *stamp = int32_t(LE32(m.data() + 4));
        return true;
    }
    return false;
}

// The time stamps of the shots of the shooter passed on to the peer.
std::vector<int32_t> ShotStamps(const PeerPlayer& p, int32_t shooter) {
    std::vector<int32_t> stamps;
    for (const auto* list : {&p.messages(), &p.unreliable()})
        for (const Bytes& m : *list)
            if (m.size() == 48 && LE32(m.data()) == Code("WSFR") && int32_t(LE32(m.data() + 8)) == shooter)
                stamps.push_back(int32_t(LE32(m.data() + 4)));
    return stamps;
}

// A player whom nobody has in view sends his updates seldom, some 700 ms
// apart. His first spawn is a jump from where he waited (the origin); had his
// first update told that jump as his speed, the server would carry his body
// metres off the spawn point until the next one and refuse the shots he fires
// meanwhile as away from his body. The gunner, a headless client in his first
// game, fires ahead from his spawn point every half second; the watcher, a
// raw peer of the other side, stands beside the line of fire facing away, so
// that the gunner is unwatched, and is passed every shot, because the gunner
// has him in view.
TEST_F(WeaponsPeerTest, APlayerAloneFiringFromHisFirstSpawnHasEveryShotAcceptedAndPassedOn) {
    if (!run_.IsReady()) GTEST_SKIP() << "the sample data is not built";
    server_ = run_.StartServer("srv1");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->WaitForLog(vaq2test::SERVER_LISTENING, vaq2test::PROCESS_START_TIMEOUT_MS))
        << server_->Describe();
    PeerPlayer* watcher = Join("Watcher");
    ASSERT_NE(watcher, nullptr) << server_->Describe();
    ASSERT_EQ(Spawn(watcher, TEAM0_SPAWN_AREA), 1) << server_->Describe();
    int32_t clock = 0;
    for (const Bytes& m : watcher->messages())
        if (m.size() == 20 && LE32(m.data()) == Code("SPWN")) clock = int32_t(LE32(m.data() + 4));
    const auto spawned = std::chrono::steady_clock::now();
    // Stamped on the server's clock, so no record is older than the last.
    auto stand = [&] {
        const auto since = std::chrono::steady_clock::now() - spawned;
        const int32_t stamp = clock + int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        Bytes m = vaq2test::StandingUpdate(watcher->id(), stamp, WATCHER_X_CM, WATCHER_Y_CM);
        m[34] = uint8_t(FACING_PLUS_Y);
        m[35] = uint8_t(FACING_PLUS_Y >> 8);
        watcher->SendUnreliable(m);
        watcher->Pump(100);
    };
    stand();

    // The server balances the gunner onto team 1: his first spawn point faces
    // team 0's, 20 m away along +y.
    GameProcess* gunner = run_.StartClient("Gunner", "bot1", {"Playback:recordings/fireahead"});
    ASSERT_NE(gunner, nullptr);
    int32_t id = -1, spawnStamp = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!OthersSpawn(*watcher, &id, &spawnStamp) &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(vaq2test::PROCESS_START_TIMEOUT_MS))
        stand();
    ASSERT_GE(id, 0) << "the gunner never spawned\n" << server_->Describe() << gunner->Describe();

    // Until a shot of his stamped past his first seconds has come; those of
    // the first seconds came before it.
    auto isPast = [&] {
        for (const int32_t stamp : ShotStamps(*watcher, id))
            if (stamp - spawnStamp > FIRST_SECONDS_MS + 500) return true;
        return false;
    };
    const auto firing = std::chrono::steady_clock::now();
    while (!isPast() &&
           std::chrono::steady_clock::now() - firing < std::chrono::milliseconds(vaq2test::PROCESS_STEP_TIMEOUT_MS))
        stand();
    ASSERT_TRUE(isPast()) << "no shot passed on past his first seconds\n" << server_->Describe();

    int32_t early = 0;
    for (const int32_t stamp : ShotStamps(*watcher, id)) early += stamp - spawnStamp <= FIRST_SECONDS_MS ? 1 : 0;
    // A shot every half second: the first ones fall while the server's copy
    // of him stood where his first update put it.
    EXPECT_GE(early, 2) << "shots of his first seconds passed on";
    // Not one of his messages was refused.
    const std::string log = server_->MultiplayerLog();
    EXPECT_EQ(log.find("from client " + std::to_string(id) + "\n"), std::string::npos) << log;

    ASSERT_TRUE(gunner->Signal(SIGTERM));
    EXPECT_EQ(gunner->WaitExit(vaq2test::PROCESS_STEP_TIMEOUT_MS), 0) << gunner->Describe();
}

}  // namespace
