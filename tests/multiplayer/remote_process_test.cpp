// A dedicated server process and two scripted raw peers: one spawns in the
// sample mission and walks by its own update records; the server's copy of
// its body follows them and the other peer receives records that follow it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "peer_server_fixture.h"

namespace vaq2test {
namespace {

// Team 0's spawn area in the sample mission, its spawn points at x = -42 m and -38 m.
constexpr int32_t TEAM0_SPAWN_AREA = 301;
constexpr int32_t TEAM1_SPAWN_AREA = 302;
constexpr int32_t WALK_START_CM = -4200;
constexpr int32_t WALK_STEP_CM = 25;
constexpr int32_t WALK_STEPS = 20;  // 5 m
constexpr int32_t STEP_MS = 100;
// The watcher stands 3 m beside the walk, at x = -38 m.
constexpr int32_t WATCHER_X_CM = -3800;
constexpr int32_t WATCHER_Y_CM = 300;

// The x (cm) of every record about id in the HNUPs received, in order.
std::vector<int32_t> RecordsAbout(const PeerPlayer& peer, int32_t id) {
    std::vector<int32_t> xs;
    for (const Bytes& m : peer.unreliable()) {
        if (m.size() < 16 || LE32(m.data()) != Code("HNUP")) continue;
        const size_t n = m[8];
        if (m.size() < 16 + 32 * n) continue;
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* r = m.data() + 12 + 32 * k;
            if (r[0] == id) xs.push_back(int32_t(LE32(r + 4)));
        }
    }
    return xs;
}

class RemoteProcessTest : public PeerServerTest {
protected:
    // Asks to spawn in the area: the grant flag of the answer naming the
    // peer, -1 without one.
    int32_t Spawn(PeerPlayer* p, int32_t area) {
        const size_t seen = p->messages().size();
        int32_t before = 0;
        for (const std::string& code : p->Codes()) before += code == "SPWN" ? 1 : 0;
        p->SendGuaranteed(SpawnRequest(p->id(), area));
        // Other players' spawns reach every peer too.
        for (int32_t count = before + 1; count <= before + 4; ++count) {
            if (!p->WaitForCode("SPWN", count, MESSAGE_TIMEOUT_MS)) return -1;
            for (size_t k = seen; k < p->messages().size(); ++k) {
                const Bytes& m = p->messages()[k];
                if (m.size() == 20 && LE32(m.data()) == Code("SPWN") && int32_t(LE32(m.data() + 8)) == p->id())
                    return m[16];
            }
        }
        return -1;
    }
};

TEST_F(RemoteProcessTest, APeersUpdatesWalkTheServersBodyAndAnotherPeerFollowsIt) {
    if (!run_.IsReady()) GTEST_SKIP() << "the sample data is not built";
    server_ = run_.StartServer("srv1");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server_->Describe();
    PeerPlayer* walker = Join("Walker");
    ASSERT_NE(walker, nullptr) << server_->Describe();
    PeerPlayer* watcher = Join("Watcher");
    ASSERT_NE(watcher, nullptr) << server_->Describe();

    // Both spawn, each in its team's area (the server may have put the
    // watcher on the other side); the watcher then stands beside the walk.
    ASSERT_EQ(Spawn(walker, TEAM0_SPAWN_AREA), 1) << server_->Describe();
    if (Spawn(watcher, TEAM0_SPAWN_AREA) != 1) {
        ASSERT_EQ(Spawn(watcher, TEAM1_SPAWN_AREA), 1) << server_->Describe();
    }

    // Both stand: the walker where the walk starts, until the watcher has him
    // there in view (the server streams its copy of every body to the others).
    int32_t stamp = 1000;
    auto stepBoth = [&](int32_t walkerX) {
        walker->SendUnreliable(vaq2test::StandingUpdate(walker->id(), stamp, walkerX, 0));
        watcher->SendUnreliable(vaq2test::StandingUpdate(watcher->id(), stamp, WATCHER_X_CM, WATCHER_Y_CM));
        stamp += STEP_MS;
        walker->Pump(STEP_MS / 2);
        watcher->Pump(STEP_MS / 2);
    };
    // Sends the walker's place until the watcher was told of it (within the
    // centimetre records round to); false after the deadline.
    auto walkTo = [&](int32_t x) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MESSAGE_TIMEOUT_MS);
        do {
            stepBoth(x);
            const std::vector<int32_t> xs = RecordsAbout(*watcher, walker->id());
            if (!xs.empty() && std::abs(xs.back() - x) <= 1) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    ASSERT_TRUE(walkTo(WALK_START_CM)) << "the watcher sees the walker where the walk starts\n" << server_->Describe();
    const size_t inView = RecordsAbout(*watcher, walker->id()).size() - 1;

    // Twenty steps of 0.25 m, each sent at a walk's pace until the watcher
    // was told of it.
    for (int32_t k = 1; k <= WALK_STEPS; ++k)
        ASSERT_TRUE(walkTo(WALK_START_CM + k * WALK_STEP_CM)) << "step " << k << "\n" << server_->Describe();

    // The records from the walk's start follow it: never back, through its
    // places, ending where it ended.
    const std::vector<int32_t> all = RecordsAbout(*watcher, walker->id());
    const std::vector<int32_t> xs(all.begin() + std::ptrdiff_t(inView), all.end());
    ASSERT_GE(xs.size(), size_t(WALK_STEPS + 1)) << server_->Describe();
    EXPECT_NEAR(xs.front(), WALK_START_CM, 1);
    for (size_t k = 1; k < xs.size(); ++k) EXPECT_GE(xs[k], xs[k - 1] - 1) << k;
    EXPECT_NEAR(xs.back(), WALK_START_CM + WALK_STEPS * WALK_STEP_CM, 1);
}

}  // namespace
}  // namespace vaq2test
