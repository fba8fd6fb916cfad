// A raw peer that has joined the sample game as a player, with the body the
// server made for it.
#pragma once
#include <gtest/gtest.h>

#include "foundation/qreference.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "sample_peer_fixture.h"

namespace vaq2test {

class PeerBodyTest : public SamplePeerTest {
protected:
    // Connects and announces a player of team 0 with the name; body_ is its body.
    void JoinAs(const char* name) {
        ASSERT_EQ(peer_->Connect(SAMPLE_MISSION_ID, "", 5000), 0);
        peer_->SendGuaranteed(CrplMessage(peer_->id(), 0, name, "vaq0_1"));
        ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
        NetworkClient* c = NetManager_GetClientFromNetworkID(peer_->id());
        ASSERT_NE(c, nullptr);
        body_ = QReference_GetQTask(c->ptHuman);
        ASSERT_NE(body_, nullptr);
    }

    QTask* body_ = nullptr;
};

}  // namespace vaq2test
