// The session's door as gameplay reads it on a running server: the sample
// game hosted on loopback and a player joined over the wire. The door's
// answers are checked against the session's own records, and a game message
// sent through the door reaches the player.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/qreference.h"
#include "level/netgame.h"
#include "multiplayer/client.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnpoint.h"
#include "sample_peer_fixture.h"

namespace {

// Each test runs against a server hosting the sample mission on loopback, with peer_ as a raw
// player connection that it can join.
class NetGameJoinTest : public vaq2test::SamplePeerTest {
protected:
    void Join(const char* name) {
        // Joins the sample mission with an empty second argument, waiting up to 5000 ms; zero
        // means the connection was accepted.
        ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        // The player record carries the peer's own id, the name and "vaq0_1"; it is sent
        // guaranteed so the server surely sees it.
        peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, name, "vaq0_1"));
        // The join counts as done only once the server answers with one INIT message within 5000
        // ms.
        ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    }
    // The session's members in its own join order.
    static std::vector<int32_t> SessionMembers() {
        // Walks the manager's client chain from its head (nullptr asks for the first) until it
        // returns null.
        std::vector<int32_t> ids;
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            ids.push_back(c->nNetworkID);
        return ids;
    }
};

// Each door answer is compared with the NetworkClient record the session keeps for the joined
// player, not with fixed values.
TEST_F(NetGameJoinTest, TheDoorAnswersTheJoinedPlayerAsTheSessionKeepsHim) {
    ASSERT_EQ(NetGame_IsInstalled(), 1);
    EXPECT_TRUE(NetGame_IsServer());
    const int32_t before = NetGame_GetClientCount();
    Join("Intruder");
    const int32_t id = peer_->id();
    ASSERT_GT(id, 0);

    std::vector<int32_t> seen;
    // The door's index order must match the chain's join order, not merely hold the same ids.
    for (int32_t i = 0; i < NetGame_GetClientCount(); ++i) seen.push_back(NetGame_GetClientAt(i));
    EXPECT_EQ(seen, SessionMembers());
    EXPECT_EQ(NetGame_GetClientCount(), before + 1);
    // An index one past the last client answers -1 rather than failing.
    EXPECT_EQ(NetGame_GetClientAt(NetGame_GetClientCount()), -1);

    const NetworkClient* c = NetManager_GetClientFromNetworkID(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(NetGame_IsClient(id), 1);
    // The server assigned only id here, so the next id is expected not to be a member.
    EXPECT_EQ(NetGame_IsClient(id + 1), 0);
    EXPECT_EQ(NetGame_IsClientLocal(id), 0) << "the player is across the wire";
    EXPECT_STREQ(NetGame_GetClientName(id), "Intruder");
    EXPECT_EQ(NetGame_GetClientTeam(id), c->nTeam);
    EXPECT_EQ(NetGame_GetClientSpectateTarget(id), c->nSpectateTarget);
    // The record holds the body as a reference; the door must resolve it to the same task, and the
    // body must map back to the id.
    QTask* body = QReference_GetQTask(c->ptHuman);
    ASSERT_NE(body, nullptr) << "the server made the player's body";
    EXPECT_EQ(NetGame_GetClientHuman(id), body);
    EXPECT_EQ(NetGame_FindClientFromHuman(body), id);
    EXPECT_EQ(NetGame_GetClientLowDelay(id), Client_GetLowDelay(c));
    EXPECT_EQ(NetGame_GetClientHighDelay(id), Client_GetHighDelay(c));
}

// Checks that the door answers each match question exactly as the running mission does.
TEST_F(NetGameJoinTest, TheMatchIsTheRunningMissions) {
    ASSERT_NE(NetMission_GetNetMission(), nullptr);
    EXPECT_EQ(NetGame_GetAttackingTeam(), NetMission_GetAttackingTeam());
    EXPECT_EQ(NetGame_GetDefendingTeam(), NetMission_GetDefendingTeam());
    EXPECT_NE(NetGame_GetAttackingTeam(), NetGame_GetDefendingTeam());
    EXPECT_EQ(NetGame_GetCurrentObjective(), NetMission_GetCurrentObjective());
    EXPECT_EQ(NetGame_IsWarmUp(), NetMission_IsWarmUp());
    for (int32_t order = 0; order < 4; ++order)
        EXPECT_EQ(NetGame_GetObjective(order), NetMission_GetObjective(order)) << order;
    EXPECT_EQ(NetGame_GetSpawnPointQTaskType(), SpawnPoint_GetQTaskType());
    int32_t points = 0;
    // Ids 0 to 63 are probed; missing ids must give null from both sides, and each point found
    // must give the same position and angle.
    for (int32_t id = 0; id < 64; ++id) {
        QTask* point = SpawnPoint_GetSpawnPointFromID(id);
        EXPECT_EQ(NetGame_GetSpawnPointFromID(id), point) << id;
        if (!point) continue;
        ++points;
        Real64x3 door{}, session{};
        float doorGamma = 0.0f, sessionGamma = 0.0f;
        NetGame_GetSpawnPointPosition(&door, &doorGamma, point);
        SpawnPoint_GetPositionAndOrientation(&session, &sessionGamma, point);
        EXPECT_EQ(door.x, session.x);
        EXPECT_EQ(door.y, session.y);
        EXPECT_EQ(door.z, session.z);
        EXPECT_EQ(doorGamma, sessionGamma);
    }
    EXPECT_GT(points, 0) << "the sample mission has spawn points";
}

TEST_F(NetGameJoinTest, AGameMessageSentThroughTheDoorReachesThePlayer) {
    Join("Listener");
    std::vector<uint8_t> message(16, 0);
    const uint32_t code = vaq2test::Code("DRTS");
    // Stores the four-character code as a little-endian 32-bit value in bytes 0 to 3, the slot the
    // peer reads it from.
    for (int32_t i = 0; i < 4; ++i) message[size_t(i)] = uint8_t(code >> (8 * i));
    // A marker byte, checked on arrival to show the payload came through unchanged.
    message[12] = 0x5A;
    EXPECT_EQ(NetGame_SendGameMessage(peer_->id(), 0, 0, message.data(), int32_t(message.size())), 0);
    // Four bytes cannot hold the message envelope, so the send is refused with -1 and nothing
    // further goes out.
    EXPECT_EQ(NetGame_SendGameMessage(peer_->id(), 0, 0, message.data(), 4), -1) << "shorter than its envelope";
    ASSERT_TRUE(peer_->WaitForCode("DRTS", 1, 5000));
    // Only DRTS messages are checked; each must have the full 16 bytes and the marker.
    for (const vaq2test::Bytes& m : peer_->messages()) {
        if (vaq2test::CodeText(vaq2test::LE32(m.data())) != "DRTS") continue;
        ASSERT_EQ(m.size(), message.size());
        EXPECT_EQ(m[12], 0x5A);
    }
    // The server's own network id is 0.
    EXPECT_EQ(NetGame_GetLocalNetworkID(), 0);
    // The door's timer reads the manager's clock, so both are taken within a second of each other.
    EXPECT_LT(NetManager_Since(NetGame_GetTimer(), NetManager_GetTimer()), 1000);
}

}  // namespace
