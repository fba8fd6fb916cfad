// A dedicated server process and raw peers: plants the game does not allow
// are refused with a log line and never reach the other players.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sample_data.h"
#include "common/server_process.h"
#include "peer_server_fixture.h"

namespace vaq2test {
namespace {

// The sample mission's bomb area, and a level task of another kind.
constexpr int32_t BOMB_AREA = 70;
constexpr int32_t NOT_A_BOMB_AREA = 2;

// A plant in the area at (x, y, 0) metres.
Bytes Plant(int32_t id, int32_t area, double x, double y) {
    Bytes m(132, 0);
    Put32(&m, 0, Code("BOMB"));
    Put32(&m, 24, uint32_t(id));
    Put32(&m, 28, uint32_t(area));
    std::memcpy(m.data() + 36, "136_01_1", 8);
    const double position[3] = {x * 4096.0, y * 4096.0, 0.0};
    for (int32_t i = 0; i < 3; ++i) {
        uint64_t bits = 0;
        std::memcpy(&bits, &position[i], 8);
        Put32(&m, size_t(68 + 8 * i), uint32_t(bits));
        Put32(&m, size_t(72 + 8 * i), uint32_t(bits >> 32));
    }
    return m;
}

class BombProcessTest : public PeerServerTest {};

TEST_F(BombProcessTest, PlantsThatTheGameDoesNotAllowAreRefusedAndNotRelayed) {
    if (!run_.IsReady()) GTEST_SKIP() << "the sample data is not built";
    server_ = run_.StartServer("srv1");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server_->Describe();
    PeerPlayer* planter = Join("Planter");
    ASSERT_NE(planter, nullptr) << server_->Describe();
    PeerPlayer* other = Join("Other");
    ASSERT_NE(other, nullptr) << server_->Describe();

    const std::string from = " from client " + std::to_string(planter->id());
    const struct {
        const char* name;
        Bytes message;
        std::string logged;
    } rows[] = {
        {"in no bomb area", Plant(planter->id(), NOT_A_BOMB_AREA, -20.0, 0.0), "dropped bomb naming no bomb area" + from},
        // Joined but not spawned: no living body.
        {"not alive", Plant(planter->id(), BOMB_AREA, -20.0, 0.0), "dropped bomb from a player not alive" + from},
    };
    for (const auto& row : rows) {
        planter->SendGuaranteed(row.message);
        EXPECT_TRUE(server_->WaitForLog(row.logged, MESSAGE_TIMEOUT_MS)) << row.name << "\n" << server_->Describe();
    }
    other->Pump(200);
    for (const std::string& code : other->Codes()) EXPECT_NE(code, "BOMB");
}

}  // namespace
}  // namespace vaq2test
