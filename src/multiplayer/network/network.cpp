// The socket, sending and receiving, the raw traffic counters and rings, the
// simulated loss, the adapter list and the hand-off of raw datagrams.
#include "multiplayer/network/network.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/network/network_internal.h"

NetworkCounters Network_tCounters;

namespace {

struct NetworkState {
    int32_t nSocket = -1;
    NetworkAddress tLocal{};
    List tAdapters{};
    Random tRandom{};
    int32_t isRandomSeeded = 0;
    Network_ReceiveHandlerFn pfExternal = nullptr;
    char cExternal1 = 0;
    char cExternal2 = 0;
    Network_ReceiveHandlerFn pfConsole = nullptr;
    char cConsole = 0;
    NetworkStatRecord atSend[NETWORK_STAT_RING_SIZE]{};
    NetworkStatRecord atReceive[NETWORK_STAT_RING_SIZE]{};
    int32_t nSendIndex = 0;
    int32_t nReceiveIndex = 0;
    uint8_t aScratch[NETWORK_BUFFER_SIZE]{};
};
NetworkState Network_t;

constexpr int32_t NETWORK_RANDOM_SEED = 422648085;

void RecordStat(NetworkStatRecord* ring, int32_t* index, int32_t bytes, int32_t kind, int32_t error) {
    NetworkStatRecord& r = ring[*index];
    r.nTime = Timer_Read();
    r.nBytes = bytes;
    r.nKind = kind;
    r.nError = error;
    *index = (*index + 1) % NETWORK_STAT_RING_SIZE;
}

Random* GetRandom() {
    if (!Network_t.isRandomSeeded) {
        Random_RandomizeState(&Network_t.tRandom, NETWORK_RANDOM_SEED);
        Network_t.isRandomSeeded = 1;
    }
    return &Network_t.tRandom;
}

// |n| of a signed draw; the one value without a positive twin counts as itself.
uint32_t AbsDraw() {
    int32_t n = int32_t(Random_GetRandomNumber(GetRandom()));
    return n < 0 ? uint32_t(0) - uint32_t(n) : uint32_t(n);
}

// Zero-time test of the socket for the events.
int32_t PollNow(int32_t socket, short events) {
    pollfd p{socket, events, 0};
    int32_t r = poll(&p, 1, 0);
    if (r < 0) return -1;
    return (r > 0 && (p.revents & (events | POLLERR))) ? 1 : 0;
}

}  // namespace

void Network_Log(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetManager_LogMessage(text);
}

uint8_t* Network_GetScratchPacket() { return Network_t.aScratch; }

// ---- Module ----

void Network_Open() {
    std::memset(Network_t.atSend, 0, sizeof Network_t.atSend);
    std::memset(Network_t.atReceive, 0, sizeof Network_t.atReceive);
    Network_t.nSendIndex = Network_t.nReceiveIndex = 0;
    List_Init(&Network_t.tAdapters);
    Network_EnumAdapters();
    Network_t.pfExternal = nullptr;
    Network_t.pfConsole = nullptr;
    Network_t.isRandomSeeded = 0;
    std::memset(&Network_tCounters, 0, sizeof Network_tCounters);
    Network_OpenTables();
}

void Network_Close() {
    Network_Log("Network_Close()\n");
    Network_t.pfExternal = nullptr;
    Network_t.pfConsole = nullptr;
    Network_FreeAdapters();
    Network_CloseTables();
}

// ---- Socket and addresses ----

int32_t Network_CreateUDPSocket() {
    int32_t s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    return s;
}

int32_t Network_CreateGlobalUDPSocket() {
    Network_t.nSocket = Network_CreateUDPSocket();
    return Network_t.nSocket;
}

void Network_CloseGlobalUDPSocket() {
    if (Network_t.nSocket >= 0) {
        close(Network_t.nSocket);
        Network_Log("Network_CloseUDPSocket: Socket closed\n");
    } else {
        Network_Log("Network_CloseUDPSocket: Socket was invalid\n");
    }
    Network_t.nSocket = -1;
    std::memset(&Network_t.tLocal, 0, sizeof Network_t.tLocal);
}

int32_t Network_GetGlobalUDPSocket() { return Network_t.nSocket; }
int32_t Network_GetSocket() { return Network_t.nSocket; }

int32_t Network_SetNonBlocking(int32_t socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return 0;
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0 ? 1 : 0;
}

void Network_StoreLocalAddress() {
    NetworkAddress a{};
    socklen_t n = sizeof a;
    if (Network_t.nSocket < 0 || getsockname(Network_t.nSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        std::memset(&Network_t.tLocal, 0, sizeof Network_t.tLocal);
        return;
    }
    // Bound to all interfaces, the server reaches itself, and names itself, on
    // the loopback address.
    if (a.sin_addr.s_addr == htonl(INADDR_ANY)) a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Network_t.tLocal = a;
    char text[32];
    Network_PrintSocket(text, sizeof text, &a);
    Network_Log("Network: Bound to [%s]\n", text);
}

const NetworkAddress* Network_GetLocalAddress() { return &Network_t.tLocal; }

int32_t Network_IsSameAddress(const NetworkAddress* a, const NetworkAddress* b) {
    return a->sin_family == b->sin_family && a->sin_port == b->sin_port &&
           a->sin_addr.s_addr == b->sin_addr.s_addr;
}

int32_t Network_IsLocalSocket(const NetworkAddress* address) {
    return Network_IsSameAddress(address, &Network_t.tLocal);
}

void Network_SetSocketData(const NetworkAddress* address, uint8_t octets[4], int32_t* port) {
    std::memcpy(octets, &address->sin_addr.s_addr, 4);
    *port = ntohs(address->sin_port);
}

void Network_MakeAddress(NetworkAddress* address, const uint8_t octets[4], int32_t port) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(uint16_t(port));
    std::memcpy(&address->sin_addr.s_addr, octets, 4);
}

void Network_PrintSocket(char* text, int32_t size, const NetworkAddress* address) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(address, o, &port);
    snprintf(text, size_t(size < 23 ? size : 23), "%d.%d.%d.%d:%d", o[0], o[1], o[2], o[3], port);
}

void Network_PrintIP(char* text, int32_t size, const NetworkAddress* address) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(address, o, &port);
    snprintf(text, size_t(size < 17 ? size : 17), "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
}

int32_t Network_ParseIPv4(const char* text, uint8_t octets[4]) {
    int32_t value = -1, part = 0;
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (*p - '0');
            if (value > 255) return 0;
        } else if ((*p == '.' && part < 3) || (*p == 0 && part == 3)) {
            if (value < 0) return 0;
            octets[part++] = uint8_t(value);
            value = -1;
            if (*p == 0) return 1;
        } else {
            return 0;
        }
    }
}

int32_t Network_ResolveBindAddress(uint8_t octets[4]) {
    const char* text = AppContext_GetBind();
    if (!text[0]) text = ServerConfig_tServerConfig.zBind;
    if (!text[0]) {
        std::memset(octets, 0, 4);
        return 1;
    }
    if (Network_ParseIPv4(text, octets)) return 1;
    Network_Log("Network: Bind address '%s' is not an IPv4 address\n", text);
    return 0;
}

int32_t Network_GetLastError() { return errno; }
void Network_DebugError(const char* /*text*/, int32_t /*code*/) {}
const char* Network_GetErrorDesc(int32_t code) { return code == 0 ? "No error" : "Unknown error code"; }
void Network_StartSockLib() {}
void Network_CloseSockLib() {}

// ---- Adapters ----

List* Network_GetAdapterList() { return &Network_t.tAdapters; }

void Network_EnumAdapters() {
    int32_t s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        fprintf(stderr, "Cannot open socket.\n");
        exit(1);
    }
    ifconf conf{};
    char* buffer = nullptr;
    for (int32_t entries = 2;; ++entries) {
        int32_t size = entries * int32_t(sizeof(ifreq));
        char* grown = static_cast<char*>(realloc(buffer, size_t(size)));
        if (!grown) {
            fprintf(stderr, "Out of memory.\n");
            exit(1);
        }
        buffer = grown;
        conf.ifc_len = size;
        conf.ifc_buf = buffer;
        if (ioctl(s, SIOCGIFCONF, &conf) < 0) {
            perror("ioctl SIOCFIFCONF");
            exit(1);
        }
        if (conf.ifc_len < size) break;
    }
    int32_t n = conf.ifc_len / int32_t(sizeof(ifreq));
    for (int32_t i = 0; i < n; ++i) {
        ifreq* r = reinterpret_cast<ifreq*>(buffer) + i;
        if (r->ifr_addr.sa_family != AF_INET) continue;
        NetworkAddress a;
        std::memcpy(&a, &r->ifr_addr, sizeof a);
        char text[32];
        Network_PrintIP(text, sizeof text, &a);
        if (std::strcmp(text, "127.0.0.1") == 0) continue;
        auto* adapter = static_cast<NetworkAdapter*>(Mem_Alloc(sizeof(NetworkAdapter)));
        adapter->nFamily = AF_INET;
        adapter->nLength = 4;
        adapter->ptAddress = static_cast<uint8_t*>(Mem_Alloc(4));
        std::memcpy(adapter->ptAddress, &a.sin_addr.s_addr, 4);
        List_AddTail(&Network_t.tAdapters, &adapter->tNode);
    }
    free(buffer);
    close(s);
}

void Network_FreeAdapters() {
    while (Node* n = List_RemHead(&Network_t.tAdapters)) {
        auto* a = reinterpret_cast<NetworkAdapter*>(n);
        Mem_DeAlloc(a->ptAddress);
        Mem_DeAlloc(a);
    }
}

// ---- Sending and receiving ----

int32_t Network_isLosePacket() {
    int32_t loss = NetManager_GetPacketLoss();
    if (loss < 1) return 0;
    if (loss > 999) return 1;
    return int32_t(AbsDraw() % 1000u) < loss ? 1 : 0;
}

int32_t Network_IsShouldSendQuit() { return AbsDraw() % 5u == 0 ? 1 : 0; }

void Network_SendSocketMessage(const NetworkAddress* address, int32_t addressLength, uint8_t* packet,
                               int32_t isFreeAfter, int32_t sendClass) {
    int32_t length = NetworkPacket_GetLength(packet);
    uint16_t sum = Network_CalculateCRC(packet + NETWORKPACKET_HEADER_SIZE, length);
    packet[12] = uint8_t(sum >> 8);
    packet[13] = uint8_t(sum);
    if (sendClass >= 0 && sendClass < 4) ++Network_tCounters.anSendClass[sendClass];
    int32_t size = NETWORKPACKET_OVERHEAD + length;
    ++Network_tCounters.nHandedToSocket;
    if (!Network_IsLocalSocket(address) && Network_isLosePacket()) {
        ++Network_tCounters.nLost;
        ++Network_tCounters.nSendOK;
        Network_tCounters.nBytesSent += size + NETWORK_IP_UDP_HEADER;
    } else {
        Network_Send(packet, size, address, addressLength);
    }
    if (isFreeAfter) Network_FreePacket(packet);
}

int32_t Network_Send(const uint8_t* data, int32_t length, const NetworkAddress* address, int32_t addressLength) {
    int32_t kind = 0, error = 0;
    int32_t ready = PollNow(Network_t.nSocket, POLLOUT);
    if (ready < 0) {
        kind = 1;
        error = errno;
    } else if (ready == 0) {
        kind = 3;
    } else {
        ssize_t sent = sendto(Network_t.nSocket, data, size_t(length), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(address), socklen_t(addressLength));
        if (sent < 0) {
            kind = 2;
            error = errno;
            Network_DebugError("Network_Send:sendto()", error);
        } else if (sent != length) {
            Network_Log("Network_Send():incomplete packet sent (%d/%d)\n", int32_t(sent), length);
        }
    }
    int32_t bytes = kind == 0 ? length + NETWORK_IP_UDP_HEADER : 0;
    RecordStat(Network_t.atSend, &Network_t.nSendIndex, bytes, kind, error);
    if (kind == 0) {
        ++Network_tCounters.nSendOK;
        Network_tCounters.nBytesSent += bytes;
    } else {
        ++Network_tCounters.nSendError;
    }
    return kind;
}

int32_t Network_Receive(int32_t socket, uint8_t* buffer, NetworkAddress* from) {
    int32_t ready = PollNow(socket, POLLIN);
    if (ready == 0) return -2;
    if (ready < 0) {
        RecordStat(Network_t.atReceive, &Network_t.nReceiveIndex, 0, 1, errno);
        return -1;
    }
    int32_t start = Timer_Read();
    socklen_t n = sizeof *from;
    std::memset(from, 0, sizeof *from);
    ssize_t got = recvfrom(socket, buffer, NETWORK_MAX_READ, 0, reinterpret_cast<sockaddr*>(from), &n);
    int32_t took = int32_t(uint32_t(Timer_Read()) - uint32_t(start));
    if (took > 10) Network_Log("Network_receive: Slow recvfrom(): %dms\n", took);
    if (got < 0) {
        int32_t error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return -2;
        if (error == ECONNRESET || error == ECONNREFUSED) return 0;
        RecordStat(Network_t.atReceive, &Network_t.nReceiveIndex, 0, 4, error);
        return -1;
    }
    if (got == 0) {
        Network_Log("Network_Receive(): Got 0 bytes but no error\n");
        RecordStat(Network_t.atReceive, &Network_t.nReceiveIndex, 0, 5, 0);
        return -1;
    }
    RecordStat(Network_t.atReceive, &Network_t.nReceiveIndex, int32_t(got) + NETWORK_IP_UDP_HEADER, 0, 0);
    return int32_t(got);
}

void Network_SendConsoleMessage(const NetworkAddress* address, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return;
    if (n > size_t(NETWORKPACKET_MAX_PAYLOAD - 4)) n = size_t(NETWORKPACKET_MAX_PAYLOAD - 4);
    uint8_t* packet = Network_GetScratchPacket();
    Network_InitPacket(packet, NETWORKPACKET_TYPE_CONSOLE, uint16_t(4 + n));
    Network_WriteU32LE(packet + NETWORKPACKET_HEADER_SIZE, uint32_t(n));
    std::memcpy(packet + NETWORKPACKET_HEADER_SIZE + 4, text, n);
    Network_SendSocketMessage(address, sizeof *address, packet, 0, NETWORK_SEND_OTHER);
}

// ---- Hand-off ----

void Network_SetExternalReceiveHandler(char marker1, char marker2, Network_ReceiveHandlerFn handler) {
    Network_t.cExternal1 = marker1;
    Network_t.cExternal2 = marker2;
    Network_t.pfExternal = handler;
}

void Network_SetConsoleReceiveHandler(char marker, Network_ReceiveHandlerFn handler) {
    Network_t.cConsole = marker;
    Network_t.pfConsole = handler;
}

void Network_HandOffDatagram(uint8_t* buffer, int32_t length, const NetworkAddress* from) {
    if (length <= 0) return;
    char first = char(buffer[0]);
    if (Network_t.pfExternal && (first == Network_t.cExternal1 || first == Network_t.cExternal2)) {
        buffer[length] = 0;
        Network_t.pfExternal(reinterpret_cast<char*>(buffer), length, from);
    }
    if (Network_t.pfConsole && first == Network_t.cConsole) {
        buffer[length] = 0;
        Network_t.pfConsole(reinterpret_cast<char*>(buffer), length, from);
    }
}

// ---- Rates, error tests and print-outs ----

namespace {

float Rate(const NetworkStatRecord* ring, int32_t index, int32_t window, int32_t* max50, int32_t* max100) {
    int32_t now = Timer_Read();
    int64_t total = 0, in50 = 0, in100 = 0;
    for (int32_t k = 0; k < NETWORK_STAT_RING_SIZE; ++k) {
        const NetworkStatRecord& r = ring[(index + k) % NETWORK_STAT_RING_SIZE];
        if (r.nTime == 0) continue;
        int32_t age = int32_t(uint32_t(now) - uint32_t(r.nTime));
        if (age < 0) continue;
        if (age < window) total += r.nBytes;
        if (age <= 49) in50 += r.nBytes;
        if (age <= 99) in100 += r.nBytes;
    }
    if (in50 > *max50) *max50 = int32_t(in50);
    if (in100 > *max100) *max100 = int32_t(in100);
    if (window <= 0) return 0.0f;
    return float((double(total) / 1024.0) / (double(window) / 1000.0));
}

}  // namespace

float Network_GetSendkBps(int32_t windowMs) {
    return Rate(Network_t.atSend, Network_t.nSendIndex, windowMs, &Network_tCounters.nMaxSend50,
                &Network_tCounters.nMaxSend100);
}

float Network_GetReceivekBps(int32_t windowMs) {
    return Rate(Network_t.atReceive, Network_t.nReceiveIndex, windowMs, &Network_tCounters.nMaxReceive50,
                &Network_tCounters.nMaxReceive100);
}

float Network_GetkBps(int32_t minSends, int32_t minTimeMs) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    int32_t elapsed = int32_t(uint32_t(Timer_Read()) - uint32_t(Network_tCounters.nClearTime));
    if (sends < minSends || elapsed < minTimeMs || elapsed <= 0) return -1.0f;
    return float(double(Network_tCounters.nBytesSent) / (double(elapsed) / 1000.0) / 1000.0);
}

int32_t Network_IsManySendErrors(int32_t minSends, float thresholdPercent) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    if (sends < minSends || sends <= 0) return 0;
    float percent = float(Network_tCounters.nSendError) * 100.0f / float(sends);
    if (percent > 0.0f) Network_Log("Network: Error send percent: %.1f\n", double(percent));
    return percent >= thresholdPercent ? 1 : 0;
}

int32_t Network_IsNoSendErrors(int32_t minSends) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    return sends >= minSends && Network_tCounters.nSendError == 0 ? 1 : 0;
}

void Network_PrintNetworkStats(Network_PrintFn print) {
    const NetworkCounters& c = Network_tCounters;
    char text[256];
    print("\n");
    snprintf(text, sizeof text, "out [all %d][new %d][re %d][ack %d][ext %d][ok %d][err %d]\n",
             c.nSendOK + c.nSendError, c.anSendClass[0], c.anSendClass[1], c.anSendClass[2], c.anSendClass[3],
             c.nSendOK, c.nSendError);
    print(text);
    snprintf(text, sizeof text, "out [max50 %d][max100 %d]  in [max50 %d][max100 %d]\n", c.nMaxSend50,
             c.nMaxSend100, c.nMaxReceive50, c.nMaxReceive100);
    print(text);
}

void Network_PrintPacketLoss() {
    int32_t loss = NetManager_GetPacketLoss();
    if (loss > 0) {
        DebugConsole_printf("\nADDED PACKET LOSS ON SEND");
        DebugConsole_printf("\nLosing %d/1000. Sent=%d. Lost=%d\n", loss, Network_tCounters.nHandedToSocket,
                            Network_tCounters.nLost);
    } else {
        DebugConsole_printf("\nNO ADDED PACKET LOSS ON SEND");
    }
    DebugConsole_printf("\nNO ADDED PACKET LOSS ON RECEIVE");
}

void Network_ClearNetworkStats() {
    NetworkCounters& c = Network_tCounters;
    c.nSendOK = c.nSendError = c.nBytesSent = 0;
    c.nMaxSend50 = c.nMaxSend100 = c.nMaxReceive50 = c.nMaxReceive100 = 0;
    c.nClearTime = Timer_Read();
    for (int32_t& n : c.anSendClass) n = 0;
    c.nQuitReceived = 0;
}

void Network_ResetTrafficCounters() {
    std::memset(&Network_tCounters, 0, sizeof Network_tCounters);
    Network_tCounters.nClearTime = Timer_Read();
    Network_t.nSendIndex = Network_t.nReceiveIndex = 0;
}

NetworkStatRecord* Network_GetSendStats(int32_t* index, int32_t* size) {
    *index = Network_t.nSendIndex;
    *size = NETWORK_STAT_RING_SIZE;
    return Network_t.atSend;
}

NetworkStatRecord* Network_GetReceiveStats(int32_t* index, int32_t* size) {
    *index = Network_t.nReceiveIndex;
    *size = NETWORK_STAT_RING_SIZE;
    return Network_t.atReceive;
}
