// A player reaching the sample game over loopback: a peer whose waits let
// the in-process server serve its traffic.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/sample_game_fixture.h"
#include "foundation/qreference.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "peer_player.h"

namespace vaq2test {

class SamplePeerTest : public SampleGameFixture {
protected:
    void SetUp() override {
        SampleGameFixture::SetUp();
        if (HasFatalFailure()) return;
        const int32_t port = std::stoi(port_.substr(4));  // "Port<n>"
        peer_ = std::make_unique<PeerPlayer>(port);
        peer_->SetServe([] {
            Network_Wait(5);
            Network_RunServer(NetManager_GetManager()->ptServer);
        });
    }
    void TearDown() override {
        peer_.reset();
        SampleGameFixture::TearDown();
    }
    // The messages of the code received so far, unreliable ones first.
    std::vector<Bytes> Received(const char* code) const {
        std::vector<Bytes> out;
        for (const Bytes& m : peer_->unreliable())
            if (CodeText(LE32(m.data())) == code) out.push_back(m);
        for (const Bytes& m : peer_->messages())
            if (CodeText(LE32(m.data())) == code) out.push_back(m);
        return out;
    }

    // The peer's body on the server, made alive (as after a spawn); null
    // before the server made one.
    QTask* LivePeerBody() {
        NetworkClient* c = NetManager_GetClientFromNetworkID(peer_->id());
        QTask* body = c ? QReference_GetQTask(c->ptHuman) : nullptr;
        if (!body) return nullptr;
        Human* h = Human_Get(body);
        h->isDead = 0;
        h->isActive = 1;
        return body;
    }

    std::unique_ptr<PeerPlayer> peer_;
};

}  // namespace vaq2test
