// Arbitrary remote console datagrams from a logged-in user and from a
// stranger. Input: one byte choosing the sender (even: the user), then the
// datagram, handed off as the transport does. Answers go to loopback sockets
// of this process and must be well-framed console packets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/consoled.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "script/script.h"

namespace {

int OpenLoopback(uint8_t host) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u | host);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return s;
}

sockaddr_in AddressOf(int s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return a;
}

struct Console {
    int nUser = -1;
    int nStranger = -1;
    sockaddr_in tUser{};
    sockaddr_in tStranger{};
};

void Drain(int s) {
    static uint8_t buffer[65536];
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0) return;
        if (n < 28 || Network_ValidatePacket(buffer, static_cast<int32_t>(n)) == 0 ||
            NetworkPacket_GetKind(buffer) != NETWORKPACKET_TYPE_CONSOLE)
            std::abort();
        if (Network_ReadU32LE(buffer + NETWORKPACKET_HEADER_SIZE) + 28 != static_cast<uint32_t>(n)) std::abort();
    }
}

Console& Open() {
    static Console c;
    static bool isOpen = false;
    if (isOpen) return c;
    isOpen = true;
    Timer_Open();
    Script_Open();
    QTask_Open();
    CallQueue_Open();
    Network_Open();
    NetManager_Open();
    Client_Open();
    Consoled_Open();
    NetworkServerEntry entry{};
    entry.aBind[0] = 127;
    entry.aBind[3] = 1;
    if (!Network_StartServer(&entry, [](void*, int32_t, NetworkEventInfo*) -> int32_t { return 0; }, nullptr))
        std::abort();
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* manager = NetManager_New(root);
    const ConsoledParams params{CONSOLED_CHECK_INTERVAL, CONSOLED_IDLE_TIMEOUT};
    Consoled_New(manager, &params);
    c.nUser = OpenLoopback(1);
    c.nStranger = OpenLoopback(2);
    c.tUser = AddressOf(c.nUser);
    c.tStranger = AddressOf(c.nStranger);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Console& c = Open();
    if (size < 1 || size > 16384) return 0;
    if (!Consoled_GetUser(&c.tUser)) Consoled_AddUser(&c.tUser);
    Network_ClearLimiter();
    const bool isUser = (data[0] & 1) == 0;
    std::vector<char> datagram(data + 1, data + size);
    datagram.push_back(0);
    Network_HandOffDatagram(reinterpret_cast<uint8_t*>(datagram.data()), static_cast<int32_t>(size - 1),
                            isUser ? &c.tUser : &c.tStranger);
    if (Consoled_IsEvalProgress()) std::abort();
    if (Consoled_GetConsoled()->nUsers > CONSOLED_MAX_USERS) std::abort();
    Drain(c.nUser);
    Drain(c.nStranger);
    return 0;
}
