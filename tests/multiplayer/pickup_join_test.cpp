// The sample mission's two weapons over real loopback connections: a joiner
// reads both in its first game-item message, and the server answers a request
// it refuses to the requester alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkgameitem.h"
#include "objects/gunpickup.h"
#include "game_message.h"
#include "sample_peer_fixture.h"
#include "weapons/weapontype.h"
#include "common/units.h"

namespace {


// The weapon ids of the gun pickup records of a GMIM message, in record order.
std::vector<int32_t> PickupWeapons(const vaq2test::Bytes& m) {
    // Walks the records after the header: count is the u16 at byte 8, and each record gives its
    // body size at +2 and its kind at +4. A gun pickup's weapon id is the first 4 bytes of its
    // body. The walk stops after count records or when a record header would run past the end.
    std::vector<int32_t> weapons;
    if (m.size() < NETWORKGAMEITEM_MESSAGE_HEADER) return weapons;
    const uint16_t count = NetworkGameItem_GetU16(m.data() + 8);
    size_t at = NETWORKGAMEITEM_MESSAGE_HEADER;
    for (uint16_t i = 0; i < count && at + NETWORKGAMEITEM_RECORD_HEADER <= m.size(); ++i) {
        const uint16_t size = NetworkGameItem_GetU16(m.data() + at + 2);
        const uint16_t kind = NetworkGameItem_GetU16(m.data() + at + 4);
        if (kind == NETWORKGAMEITEM_KIND_GUNPICKUP && at + NETWORKGAMEITEM_RECORD_HEADER + 4 <= m.size())
            weapons.push_back(NetworkGameItem_GetI32(m.data() + at + NETWORKGAMEITEM_RECORD_HEADER));
        at += NETWORKGAMEITEM_RECORD_HEADER + size;
    }
    return weapons;
}

class PickupJoinTest : public vaq2test::SamplePeerTest {
protected:
    // Fails the test when the connect is refused or no INIT arrives within 5000 ms.
    void Join(vaq2test::PeerPlayer& peer, const char* name) {
        ASSERT_EQ(peer.Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        peer.SendGuaranteed(vaq2test::CrplMessage(peer.id(), 0, name, "vaq0_1"));
        ASSERT_TRUE(peer.WaitForCode("INIT", 1, 5000));
    }
    // One level tick and a pump of both peers; placed bodies are put back
    // where the test wants them after the level moved them.
    void Tick() {
        // The level runs first; the bodies are placed again after it, so the network pass that
        // follows answers requests from the positions the test chose.
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        for (const auto& [peer, at] : placed_) PlaceBody(*peer, at);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
        if (other_) other_->Pump(10);
    }
    void Place(const vaq2test::PeerPlayer& peer, const Real64x3& at) {
        // Kept in placed_ so that every later Tick puts the body back at this point.
        placed_[&peer] = at;
        PlaceBody(peer, at);
    }
    // The peer's body on the server, alive and seeing from the point.
    static void PlaceBody(const vaq2test::PeerPlayer& peer, const Real64x3& at) {
        NetworkClient* c = NetManager_GetClientFromNetworkID(peer.id());
        ASSERT_NE(c, nullptr);
        QTask* body = QReference_GetQTask(c->ptHuman);
        ASSERT_NE(body, nullptr);
        Human* h = Human_Get(body);
        // Alive and at the point, both in the body's position and in its view's position when it
        // has a view.
        h->isDead = 0;
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        if (h->ptHumanView) HumanView_Get(h->ptHumanView)->tPos = at;
    }
    // The weapon values of the PICK answers a peer has received.
    static std::vector<int32_t> Answers(const vaq2test::PeerPlayer& peer) {
        std::vector<int32_t> out;
        for (const vaq2test::Bytes& m : peer.messages())
            if (vaq2test::CodeText(vaq2test::LE32(m.data())) == "PICK") out.push_back(int32_t(vaq2test::LE32(m.data() + 12)));
        return out;
    }
    // Asks for the pickup and runs the server until the requester has an answer.
    void Request(vaq2test::PeerPlayer& peer, int32_t item, int32_t weapon) {
        // Counts the answers already there, so only a new one ends the wait below.
        const size_t seen = Answers(peer).size();
        vaq2test::GameMessage m("RQPU", GUNPICKUP_RQPU_SIZE);
        // Item at byte 8, weapon at byte 12, requester's id at byte 16.
        m.Put(8, item).Put(12, weapon).Put(16, peer.id());
        peer.SendGuaranteed(vaq2test::Bytes(m.b.begin(), m.b.end()));
        // Ticks at most 20 times; when no answer comes, the caller's expectations fail instead.
        for (int32_t i = 0; i < 20 && Answers(peer).size() == seen; ++i) Tick();
    }

    std::unique_ptr<vaq2test::PeerPlayer> other_;
    std::map<const vaq2test::PeerPlayer*, Real64x3> placed_;
};

TEST_F(PickupJoinTest, AJoinerReadsBothWeaponsInItsFirstGameItems) {
    Join(*peer_, "Collector");
    // Ticks up to 100 times until the first GMIM arrives.
    for (int32_t i = 0; i < 100 && Received("GMIM").empty(); ++i) Tick();
    const auto items = Received("GMIM");
    ASSERT_FALSE(items.empty()) << ::testing::PrintToString(peer_->Codes());
    std::vector<int32_t> weapons = PickupWeapons(items[0]);
    // Both lists are sorted, so the record order of the message does not matter.
    std::sort(weapons.begin(), weapons.end());
    std::vector<int32_t> placed = {WeaponType_GetIDFromScriptID("WEAPON_ID_GLOCK"),
                                   WeaponType_GetIDFromScriptID("WEAPON_ID_GRENADE")};
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(weapons, placed);
}

TEST_F(PickupJoinTest, RefusalsGoToTheRequesterAloneAndAGrantToEverybody) {
    QTask* pistol = Level_GetQTaskFromLevelQTaskID(80);
    ASSERT_NE(pistol, nullptr);
    const int32_t item = GunPickup_GetGameItemID(pistol);
    const int32_t weapon = GunPickup_GetWeaponID(pistol);
    const Real64x3 at = *GunPickup_GetPos(pistol);
    // The server port is parsed from port_ past its first four characters.
    other_ = std::make_unique<vaq2test::PeerPlayer>(std::stoi(port_.substr(4)));
    // Each blocking wait of the second peer runs one server pass, so its Connect and WaitForCode
    // get answers.
    other_->SetServe([] {
        Network_Wait(5);
        Network_RunServer(NetManager_GetManager()->ptServer);
    });
    Join(*peer_, "Near");
    Join(*other_, "Late");
    Tick();

    // 10 metres along x from the pickup is out of reach, so the request is refused.
    Place(*peer_, Real64x3{at.x + 10 * M, at.y, at.z});
    Request(*peer_, item, weapon);
    EXPECT_EQ(Answers(*peer_), (std::vector<int32_t>{-1})) << "from 10 m";
    EXPECT_TRUE(Answers(*other_).empty());

    Place(*peer_, at);
    Request(*peer_, item, weapon);
    // The grant can reach the other peer some ticks after the requester's, so the loop ticks until
    // it does.
    for (int32_t i = 0; i < 10 && Answers(*other_).empty(); ++i) Tick();
    EXPECT_EQ(Answers(*peer_), (std::vector<int32_t>{-1, weapon}));
    EXPECT_EQ(Answers(*other_), (std::vector<int32_t>{weapon})) << "a grant goes to everybody";
    // When the item still exists after the grant, it must no longer be available to take from its
    // own position.
    if (QTask* still = NetworkGameItem_GetQTaskFromID(uint16_t(item))) {
        EXPECT_EQ(GunPickup_IsAbleToPickup(still, &at, GUNPICKUP_SERVER_REACH, 0), 0) << "taken";
    }

    Place(*other_, at);
    Request(*other_, item, weapon);
    // The item is already taken, so this request is refused, and only its requester receives the
    // refusal.
    EXPECT_EQ(Answers(*other_), (std::vector<int32_t>{weapon, -1})) << "another's pickup";
    EXPECT_EQ(Answers(*peer_), (std::vector<int32_t>{-1, weapon}));
}

}  // namespace
