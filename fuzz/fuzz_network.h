// Shared set-up of the fuzz targets that run the network responders: loopback
// sockets of this process and the modules beneath the session manager.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "script/script.h"

namespace fuzznetwork {

// A non-blocking UDP socket on 127.0.0.<host> at a port the system chooses.
inline int OpenLoopback(uint8_t host = 1) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u | host);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return s;
}

inline sockaddr_in AddressOf(int s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return a;
}

// The same address as the transport takes it.
inline NetworkAddress NetworkAddressOf(int s) {
    NetworkAddress a;
    if (!Network_GetSocketAddress(s, &a)) std::abort();
    return a;
}

// The timer, script language, task system, call queue, transport, session
// manager and client records, in their order.
inline void OpenNetworkModules() {
    Timer_Open();
    Script_Open();
    QTask_Open();
    CallQueue_Open();
    Network_Open();
    NetManager_Open();
    Client_Open();
}

}  // namespace fuzznetwork
