// A raw peer against the server running in this process: before each wait for
// a datagram it lets the server run its network passes.
#pragma once
#include <memory>

#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "peer_player.h"

namespace vaq2test {

inline std::unique_ptr<PeerPlayer> NewInProcessPeer(int32_t port) {
    auto peer = std::make_unique<PeerPlayer>(port);
    peer->SetServe([] {
        Network_Wait(5);
        Network_RunServer(NetManager_GetManager()->ptServer);
    });
    return peer;
}

}  // namespace vaq2test
