// The sample mission's doors over a real loopback connection: a joiner reads
// door 31 locked and door 30 unlocked in its first game-item message, and
// the server passes on only the door activations the player could make.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "objects/door.h"
#include "game_message.h"
#include "sample_peer_fixture.h"
#include "common/units.h"

namespace {


class DoorJoinTest : public vaq2test::SamplePeerTest {
protected:
    void Join() {
        ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Doorman", "vaq0_1"));
        ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    }
    // One level tick and a pump of the network; a placed body is put back
    // where the test wants it after the level moved it.
    void Tick() {
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        if (isPlaced_) PlaceBody(bodyAt_);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }
    static QTask* DoorOf(int32_t id) {
        QTask* t = Level_GetQTaskFromLevelQTaskID(id);
        return t && QTask_IsQTaskTypeDerived(t->nType, Door_GetQTaskType()) ? t : nullptr;
    }
    // The peer's body on the server (made at the join), standing at the point.
    void PlaceBody(const Real64x3& at) {
        bodyAt_ = at;
        isPlaced_ = true;
        NetworkClient* c = NetManager_GetClientFromNetworkID(peer_->id());
        ASSERT_NE(c, nullptr);
        QTask* body = QReference_GetQTask(c->ptHuman);
        ASSERT_NE(body, nullptr);
        Human* h = Human_Get(body);
        h->isDead = 0;
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        if (h->ptHumanView) HumanView_Get(h->ptHumanView)->tPos = at;
    }
    // Sends an activation and runs the server until it is relayed back or
    // the ticks are spent; whether it came back.
    bool Activate(int32_t levelID, int32_t b) {
        const size_t seen = Received("ACTI").size();
        vaq2test::GameMessage m("ACTI", 24);
        m.Put(8, 2).Put(12, levelID).Put(16, peer_->id()).Put(20, b);
        peer_->SendGuaranteed(vaq2test::Bytes(m.b.begin(), m.b.end()));
        for (int32_t i = 0; i < 10; ++i) {
            Tick();
            if (Received("ACTI").size() > seen) return true;
        }
        return false;
    }
    Real64x3 bodyAt_{};
    bool isPlaced_ = false;
};

// The lock and open bytes of a door's record in a GMIM message; empty when absent.
std::vector<uint8_t> DoorRecord(const vaq2test::Bytes& m, int32_t itemID) {
    if (m.size() < NETWORKGAMEITEM_MESSAGE_HEADER) return {};
    const uint16_t count = NetworkGameItem_GetU16(m.data() + 8);
    size_t at = NETWORKGAMEITEM_MESSAGE_HEADER;
    for (uint16_t i = 0; i < count && at + NETWORKGAMEITEM_RECORD_HEADER <= m.size(); ++i) {
        const uint16_t id = NetworkGameItem_GetU16(m.data() + at);
        const uint16_t size = NetworkGameItem_GetU16(m.data() + at + 2);
        const uint16_t kind = NetworkGameItem_GetU16(m.data() + at + 4);
        if (kind == NETWORKGAMEITEM_KIND_DOOR && id == itemID && at + NETWORKGAMEITEM_RECORD_HEADER + 2 <= m.size())
            return {m[at + 6], m[at + 7]};
        at += NETWORKGAMEITEM_RECORD_HEADER + size;
    }
    return {};
}

TEST_F(DoorJoinTest, AJoinerReadsTheLockedAndTheUnlockedDoor) {
    QTask* open = DoorOf(30);
    QTask* locked = DoorOf(31);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(locked, nullptr);
    Join();
    for (int32_t i = 0; i < 100 && Received("GMIM").empty(); ++i) Tick();
    const auto items = Received("GMIM");
    ASSERT_FALSE(items.empty()) << ::testing::PrintToString(peer_->Codes());
    EXPECT_EQ(DoorRecord(items[0], Door_Get(open)->nGameItemID), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(DoorRecord(items[0], Door_Get(locked)->nGameItemID), (std::vector<uint8_t>{1, 0}));
}

TEST_F(DoorJoinTest, OnlyADoorThePlayerCouldOpenIsOpenedAndRelayed) {
    QTask* open = DoorOf(30);
    QTask* locked = DoorOf(31);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(locked, nullptr);
    Join();
    Tick();
    Real64x3 handle;
    Real32x9 facing;
    Door_GetActivatePosAndOrientation(open, &handle, &facing);
    PlaceBody(Real64x3{handle.x, handle.y - 10 * M, 0});
    EXPECT_FALSE(Activate(30, 1)) << "from 10 m";
    PlaceBody(Real64x3{handle.x, handle.y - M, 0});
    EXPECT_FALSE(Activate(31, 1)) << "locked and not pickable";
    EXPECT_EQ(Door_Get(locked)->isOpenDoor, 0);
    EXPECT_FALSE(Activate(31, 0)) << "a pick start of a door that cannot be picked";
    EXPECT_TRUE(Activate(30, 1)) << "from 1 m";
    EXPECT_EQ(Door_Get(open)->isOpenDoor, 1);

    // A pick of door 31 made pickable: its finish 1 s after the start is refused.
    Door_Get(locked)->isPickable = 1;
    Door_GetActivatePosAndOrientation(locked, &handle, &facing);
    PlaceBody(Real64x3{handle.x, handle.y + M, 0});
    EXPECT_TRUE(Activate(31, 0));
    for (int32_t i = 0; i < 30; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_FALSE(Activate(31, 1)) << "a pick finish 1 s after its start";
    EXPECT_EQ(Door_Get(locked)->isPicked, 0);
}

}  // namespace
