// A player joining the sample mission: its first game-item message carries
// the window's two panes intact, and a later one the pane the server broke.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qtask.h"
#include "foundation/vector.h"
#include "level/level.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkgameitem.h"
#include "objects/glass.h"
#include "objects/glasscontainer.h"
#include "sample_peer_fixture.h"

namespace {

// The broken bytes of the glass records of a GMIM message, in record order.
std::vector<uint8_t> PaneStates(const vaq2test::Bytes& m) {
    std::vector<uint8_t> states;
    if (m.size() < NETWORKGAMEITEM_MESSAGE_HEADER) return states;
    const uint16_t count = NetworkGameItem_GetU16(m.data() + 8);
    size_t at = NETWORKGAMEITEM_MESSAGE_HEADER;
    for (uint16_t i = 0; i < count && at + NETWORKGAMEITEM_RECORD_HEADER <= m.size(); ++i) {
        const uint16_t size = NetworkGameItem_GetU16(m.data() + at + 2);
        const uint16_t kind = NetworkGameItem_GetU16(m.data() + at + 4);
        if (kind == NETWORKGAMEITEM_KIND_GLASS && at + NETWORKGAMEITEM_RECORD_HEADER < m.size())
            states.push_back(m[at + NETWORKGAMEITEM_RECORD_HEADER]);
        at += NETWORKGAMEITEM_RECORD_HEADER + size;
    }
    return states;
}

class GlassJoinTest : public vaq2test::SamplePeerTest {
protected:
    std::vector<vaq2test::Bytes> GameItemMessages() const { return Received("GMIM"); }
    // Runs the level, the session and the network until a game-item message
    // arrives after the first `seen`, at most `ticks` ticks of 100 ms.
    bool WaitForGameItems(size_t seen, int32_t ticks) {
        for (int32_t i = 0; i < ticks; ++i) {
            QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
            if (QTask* c = GlassContainer_GetCurrent()) QTask_TriggerQTaskEventNoContext(c, QTASK_EVENT_RUN);
            // The server's clients send the game items.
            QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
            Now() += 100;
            peer_->Pump(10);
            if (GameItemMessages().size() > seen) return true;
        }
        return false;
    }
};

TEST_F(GlassJoinTest, AJoinerReadsTheWindowIntactThenThePaneTheServerBroke) {
    QTask* container = GlassContainer_GetCurrent();
    ASSERT_NE(container, nullptr);
    const QVector* panes = reinterpret_cast<GlassContainer*>(container)->ptPanes;
    ASSERT_EQ(QVector_GetSize(panes), 2u);

    ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
    peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Glazier", "vaq0_1"));
    ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    ASSERT_TRUE(WaitForGameItems(0, 100)) << ::testing::PrintToString(peer_->Codes());
    EXPECT_EQ(PaneStates(GameItemMessages()[0]), (std::vector<uint8_t>{0, 0}));

    Glass_SetBroken(static_cast<QTask*>(QVector_GetElement(panes, 1)), 1);
    const size_t seen = GameItemMessages().size();
    // The periodic resend, without waiting its 3 s.
    NetworkGameItem_SendAllGameItemStates(peer_->id());
    ASSERT_TRUE(WaitForGameItems(seen, 100));
    EXPECT_EQ(PaneStates(GameItemMessages()[seen]), (std::vector<uint8_t>{0, 1}));
}

}  // namespace
