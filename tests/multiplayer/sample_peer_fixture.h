// A player reaching the sample game over loopback: a peer whose waits let
// the in-process server serve its traffic.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/sample_game_fixture.h"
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

    std::unique_ptr<PeerPlayer> peer_;
};

}  // namespace vaq2test
