// The sample mission's AI squad in the built processes: a dedicated server
// and a headless client on loopback both run the soldier from the level file,
// and the server's soldier shoots a scripted player who stands in its way.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/server_process.h"
#include "common/test_support.h"
#include "multiplayer/peer_server_fixture.h"

namespace {

using vaq2test::GameProcess;
using vaq2test::PROCESS_STEP_TIMEOUT_MS;
using vaq2test::ServerRun;

// Twenty seconds of play with a client joined: the soldier patrols and the
// server neither stops nor warns; both stop cleanly on SIGTERM.
TEST(SquadProcess, TheServerRunsTheSquadForTwentySecondsWithAClientAndStopsCleanly) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    run.WriteNetworkConfig("srv1", {vaq2test::OWN_RCON_PASSWORD_LINE});
    GameProcess* server = nullptr;
    GameProcess* client = nullptr;
    ASSERT_TRUE(vaq2test::StartServerAndClient(run, &server, &client));

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && server->IsRunning() && client->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(server->IsRunning()) << server->Describe();
    ASSERT_TRUE(client->IsRunning()) << client->Describe();

    ASSERT_TRUE(vaq2test::StopInOrder(server, {client}));
    for (const char* session : {"srv1", "bot1"})
        for (const std::string& path : vaq2test::ServerWarningLogs(run, session))
            EXPECT_EQ(vaq2test::ReadFile(path), "") << path;
}

// ---- A player standing in the soldier's way ----

using vaq2test::Bytes;
using vaq2test::Code;
using vaq2test::LE32;
using vaq2test::PeerPlayer;
using vaq2test::SpawnRequest;

// The attackers' spawn area; the soldier patrols the defenders' ring round
// the terminal and the timed objective, from (12 m, 44 m) to (36 m, 54 m).
// The player walks there at 5 m/s and stands inside the ring, in the open
// west of the terminal.
constexpr int32_t kTeam0SpawnArea = 301;
constexpr int32_t kSpawnXCm = -4000, kSpawnYCm = 0;
constexpr int32_t kStandXCm = 1600, kStandYCm = 4800;
constexpr int32_t kWalkSteps = 150;
constexpr int32_t kStepMs = 100;
constexpr int32_t kFightSteps = 400;  // 40 s at most

// The guaranteed messages with the code whose 32-bit word at `at` names id.
int32_t CountNaming(const PeerPlayer& p, const char* code, size_t at, int32_t id) {
    int32_t n = 0;
    for (const Bytes& m : p.messages())
        if (m.size() >= at + 4 && LE32(m.data()) == Code(code) && int32_t(LE32(m.data() + at)) == id) ++n;
    return n;
}

using SquadFightProcess = vaq2test::PeerServerTest;

// The player spawns with the attackers and walks into the middle of the
// soldier's patrol ring: the server's soldier sees him, hits him (a damage
// message with no attacker reaches him) and kills him.
TEST_F(SquadFightProcess, TheServersSoldierShootsAndKillsAPlayerStandingInItsWay) {
    if (!run_.IsReady()) GTEST_SKIP() << "the sample data is not built";
    server_ = run_.StartServer("srv1");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->WaitForLog(vaq2test::SERVER_LISTENING, vaq2test::PROCESS_START_TIMEOUT_MS))
        << server_->Describe();
    PeerPlayer* target = Join("Target");
    ASSERT_NE(target, nullptr) << server_->Describe();
    target->SendGuaranteed(SpawnRequest(target->id(), kTeam0SpawnArea));
    ASSERT_TRUE(target->WaitForCode("SPWN", 1, MESSAGE_TIMEOUT_MS)) << server_->Describe();

    int32_t stamp = 1000;
    for (int32_t k = 0; k <= kWalkSteps; ++k) {
        const int32_t x = kSpawnXCm + (kStandXCm - kSpawnXCm) * k / kWalkSteps;
        const int32_t y = kSpawnYCm + (kStandYCm - kSpawnYCm) * k / kWalkSteps;
        target->SendUnreliable(vaq2test::StandingUpdate(target->id(), stamp, x, y));
        stamp += kStepMs;
        target->Pump(kStepMs);
    }
    const int32_t id = target->id();
    for (int32_t k = 0; k < kFightSteps && CountNaming(*target, "KILL", 12, id) == 0; ++k) {
        target->SendUnreliable(vaq2test::StandingUpdate(id, stamp, kStandXCm, kStandYCm));
        stamp += kStepMs;
        target->Pump(kStepMs);
    }
    const int32_t hits = CountNaming(*target, "DAMG", 20, id);
    EXPECT_GT(hits, 0) << "the soldier's bullets reach the player\n" << server_->Describe();
    for (const Bytes& m : target->messages())
        if (LE32(m.data()) == Code("DAMG") && m.size() >= 28) {
            EXPECT_EQ(int32_t(LE32(m.data() + 24)), -1) << "no player shot";
        }
    EXPECT_EQ(CountNaming(*target, "KILL", 12, id), 1) << hits << " hits\n" << server_->Describe();
}

}  // namespace
