// Arbitrary remote console datagrams from a logged-in user and from a
// stranger. Input: one byte choosing the sender (even: the user), then the
// datagram, handed off as the transport does. Answers go to loopback sockets
// of this process and must be well-framed console packets.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_network.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/networkconfig.h"

namespace {

using fuzznetwork::OpenLoopback;

// The two loopback senders, opened once and kept across inputs; the sockets stay -1 until Open
// runs.
struct Console {
    int nUser = -1;
    int nStranger = -1;
    NetworkAddress tUser{};
    NetworkAddress tStranger{};
};

// Reads at most 256 queued answers and stops at the first failed recv.
void Drain(int s) {
    static uint8_t buffer[65536];
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0) return;
        // Every answer must be at least 28 bytes, pass packet validation and be of the console
        // kind.
        if (n < 28 || Network_ValidatePacket(buffer, static_cast<int32_t>(n)) == 0 ||
            NetworkPacket_GetKind(buffer) != NETWORKPACKET_TYPE_CONSOLE)
            std::abort();
        // The length at the header's end plus 28 must match the datagram, e.g. a 40-byte answer
        // must carry 12.
        if (Network_ReadU32LE(buffer + NETWORKPACKET_HEADER_SIZE) + 28 != static_cast<uint32_t>(n)) std::abort();
    }
}

Console& Open() {
    static Console c;
    static bool isOpen = false;
    if (isOpen) return c;
    isOpen = true;
    fuzznetwork::OpenNetworkModules();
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
    c.tUser = fuzznetwork::NetworkAddressOf(c.nUser);
    c.tStranger = fuzznetwork::NetworkAddressOf(c.nStranger);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Console& c = Open();
    if (size < 1 || size > 16384) return 0;
    // The user is added again when absent, so each input starts with it known even if an earlier
    // datagram removed it.
    if (!Consoled_GetUser(&c.tUser)) Consoled_AddUser(&c.tUser);
    Network_ClearLimiter();
    // Byte 0x02 sends as the user, 0x03 as the stranger.
    const bool isUser = (data[0] & 1) == 0;
    std::vector<char> datagram(data + 1, data + size);
    // The NUL lies beyond the length handed off, so a reader that runs to a terminator still stops
    // inside the buffer.
    datagram.push_back(0);
    Network_HandOffDatagram(reinterpret_cast<uint8_t*>(datagram.data()), static_cast<int32_t>(size - 1),
                            isUser ? &c.tUser : &c.tStranger);
    // After the hand-off no evaluation may still be pending and the user count must stay within
    // its limit.
    if (Consoled_IsEvalProgress()) std::abort();
    if (Consoled_GetConsoled()->nUsers > CONSOLED_MAX_USERS) std::abort();
    Drain(c.nUser);
    Drain(c.nStranger);
    return 0;
}
