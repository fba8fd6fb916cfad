// The platform's sockets: every socket call of the program. The game socket,
// its address and the adapter list, sending and receiving on it, the wait for
// datagrams, and the side sockets of the query responders and the browser.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/timer.h"
#include "multiplayer/network/network.h"
#include "multiplayer/network/network_internal.h"

// In() reinterprets a NetworkAddress as a sockaddr_in, and the calls below pass sizeof
// NetworkAddress as the address length, so both types must match in size and NetworkAddress must
// be at least as strictly aligned.
static_assert(sizeof(NetworkAddress) == sizeof(sockaddr_in) && alignof(NetworkAddress) >= alignof(sockaddr_in),
              "NetworkAddress holds a sockaddr_in");

namespace {

// Process-wide socket state: the game socket (-1 while there is none), the local address as
// Network_StoreLocalAddress last read it, the adapter list that Network_EnumAdapters fills, and
// the extra sockets Network_Wait polls, kept without duplicates and capped at
// NETWORK_MAX_WAIT_SOCKETS.
struct NetworkState {
    int32_t nSocket = -1;
    NetworkAddress tLocal{};
    List tAdapters{};
    int32_t anWaitSocket[NETWORK_MAX_WAIT_SOCKETS]{};
    int32_t nWaitSockets = 0;
};
NetworkState Network_t;

sockaddr_in* In(NetworkAddress* address) { return reinterpret_cast<sockaddr_in*>(address); }
const sockaddr_in* In(const NetworkAddress* address) { return reinterpret_cast<const sockaddr_in*>(address); }

// A send or read that would have to wait, or on a socket closed under its
// number: what a zero-time test of the socket would have called not ready.
bool IsNotReady(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EBADF; }

// Waits for the sockets as the flow's own sleep: until the millisecond timer
// has moved on by `milliseconds`, not a whole `milliseconds` from now, which
// would start every tick late by the part of the current millisecond already
// gone. A signal ends the wait early (EINTR), as the flow expects.
void PollUntil(pollfd* fds, nfds_t n, int32_t milliseconds) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    // The deadline is the current whole millisecond plus `milliseconds`. Example: at 5.3004 s with
    // milliseconds 10, nowNs / 1000000 is 5300, the target is 5310 ms and the wait is 9.6 ms. With
    // milliseconds 0 the difference is -0.4 ms, which is clamped to 0.
    const int64_t waitNs = std::max<int64_t>(0, (nowNs / 1000000 + milliseconds) * 1000000 - nowNs);
    const timespec timeout{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
    // With no descriptors (fds null, n 0), ppoll is only a timed sleep; Network_Sleep relies on
    // this.
    ppoll(fds, n, &timeout, nullptr);
}

}  // namespace

// ---- Socket and addresses ----

int32_t Network_CreateUDPSocket() {
    // SO_BROADCAST lets this socket send to broadcast addresses. Its result is not checked, so a
    // socket is returned even if the option fails.
    int32_t s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    return s;
}

int32_t Network_CreateGlobalUDPSocket() {
    // A failed create stores -1, which Network_Send, Network_Wait and Network_StoreLocalAddress
    // all read as no socket.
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
    // The socket number and the stored local address are reset together, so Network_IsLocalSocket
    // stops matching the address of a socket that is gone.
    Network_t.nSocket = -1;
    std::memset(&Network_t.tLocal, 0, sizeof Network_t.tLocal);
}

int32_t Network_GetGlobalUDPSocket() { return Network_t.nSocket; }
int32_t Network_GetSocket() { return Network_t.nSocket; }

int32_t Network_SetNonBlocking(int32_t socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return 0;
    // Adds O_NONBLOCK while keeping the other status flags. Returns 1 on success and 0 if either
    // fcntl call fails.
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0 ? 1 : 0;
}

int32_t Network_BindGlobalUDPSocket(const uint8_t octets[4], int32_t port) {
    NetworkAddress a;
    Network_MakeAddress(&a, octets, port);
    // Returns 1 if the bind succeeds and 0 otherwise. If the global socket is -1, bind fails and
    // this returns 0.
    return bind(Network_GetGlobalUDPSocket(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 1 : 0;
}

void Network_StoreLocalAddress() {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // The address is cleared when there is no socket or getsockname fails, so a stale address
    // never remains.
    if (Network_t.nSocket < 0 || getsockname(Network_t.nSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        std::memset(&Network_t.tLocal, 0, sizeof Network_t.tLocal);
        return;
    }
    // The log says what the socket really holds; bound to every interface,
    // the server then reaches itself, and names itself, on the loopback address.
    const bool isEveryInterface = a.sin_addr.s_addr == htonl(INADDR_ANY);
    *In(&Network_t.tLocal) = a;
    char text[32];
    Network_PrintSocket(text, sizeof text, &Network_t.tLocal);
    Network_Log("Network: Bound to [%s]%s\n", text, isEveryInterface ? " (every interface)" : "");
    // The loopback address is written only after the log line, so the log shows the wildcard
    // address the socket really holds.
    if (isEveryInterface) In(&Network_t.tLocal)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

const NetworkAddress* Network_GetLocalAddress() { return &Network_t.tLocal; }

int32_t Network_IsSameAddress(const NetworkAddress* x, const NetworkAddress* y) {
    const sockaddr_in* a = In(x);
    const sockaddr_in* b = In(y);
    // Compares only family, port and address, so the padding bytes of sockaddr_in cannot make two
    // equal addresses differ.
    return a->sin_family == b->sin_family && a->sin_port == b->sin_port &&
           a->sin_addr.s_addr == b->sin_addr.s_addr;
}

int32_t Network_IsLocalSocket(const NetworkAddress* address) {
    return Network_IsSameAddress(address, &Network_t.tLocal);
}

void Network_SetSocketData(const NetworkAddress* address, uint8_t octets[4], int32_t* port) {
    // The octets stay in network byte order, as stored; only the port is converted to host order.
    std::memcpy(octets, &In(address)->sin_addr.s_addr, 4);
    *port = ntohs(In(address)->sin_port);
}

void Network_MakeAddress(NetworkAddress* address, const uint8_t octets[4], int32_t port) {
    // Zero-filling first keeps the padding bytes defined for the copies and comparisons made
    // elsewhere.
    std::memset(address, 0, sizeof *address);
    In(address)->sin_family = AF_INET;
    In(address)->sin_port = htons(uint16_t(port));
    std::memcpy(&In(address)->sin_addr.s_addr, octets, 4);
}

int32_t Network_ParseAddressText(const char* text, uint8_t octets[4]) {
    in_addr a{};
    // Accepts only IPv4 text that inet_pton parses. It returns 0 for null or unparsable text and
    // leaves octets unchanged then.
    if (!text || inet_pton(AF_INET, text, &a) != 1) return 0;
    std::memcpy(octets, &a.s_addr, 4);
    return 1;
}

// The IP comes back in network byte order; Network_GetAddressPort, by contrast, returns the port
// in host order.
uint32_t Network_GetAddressIP(const NetworkAddress* address) { return In(address)->sin_addr.s_addr; }
int32_t Network_GetAddressPort(const NetworkAddress* address) { return ntohs(In(address)->sin_port); }
int32_t Network_IsIPv4Address(const NetworkAddress* address) { return In(address)->sin_family == AF_INET ? 1 : 0; }
int32_t Network_GetIPv4Family() { return AF_INET; }

int32_t Network_LookupHost(const char* host, uint8_t octets[4]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 0;
    // Only the first IPv4 result is used; any further addresses are ignored.
    std::memcpy(octets, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return 1;
}

// ---- Adapters ----

List* Network_GetAdapterList() { return &Network_t.tAdapters; }

void Network_EnumAdapters() {
    int32_t s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) LDebug_Fatal("Cannot open socket.");
    ifconf conf{};
    char* buffer = nullptr;
    // The buffer grows by one ifreq per try. The kernel reports a length below the buffer size
    // only when every entry fit, so a result equal to the size may have been cut short and is
    // retried. Example: 2 entries filled exactly lead to a try with 3.
    for (int32_t entries = 2;; ++entries) {
        int32_t size = entries * int32_t(sizeof(ifreq));
        char* grown = static_cast<char*>(realloc(buffer, size_t(size)));
        if (!grown) LDebug_Fatal("Out of memory.");
        buffer = grown;
        conf.ifc_len = size;
        conf.ifc_buf = buffer;
        if (ioctl(s, SIOCGIFCONF, &conf) < 0) LDebug_Fatal("ioctl SIOCFIFCONF: %s", std::strerror(errno));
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
        // Skips the loopback adapter by its printed text. Each adapter that is kept owns two
        // Mem_Alloc blocks, which Network_FreeAdapters releases.
        if (std::strcmp(text, "127.0.0.1") == 0) continue;
        auto* adapter = static_cast<NetworkAdapter*>(Mem_Alloc(sizeof(NetworkAdapter)));
        adapter->nFamily = AF_INET;
        adapter->nLength = 4;
        adapter->ptAddress = static_cast<uint8_t*>(Mem_Alloc(4));
        std::memcpy(adapter->ptAddress, &In(&a)->sin_addr.s_addr, 4);
        List_AddTail(&Network_t.tAdapters, &adapter->tNode);
    }
    free(buffer);
    close(s);
}

void Network_FreeAdapters() {
    // Each node is removed from the list before its address block and then the adapter itself are
    // freed.
    while (Node* n = List_RemHead(&Network_t.tAdapters)) {
        auto* a = reinterpret_cast<NetworkAdapter*>(n);
        Mem_DeAlloc(a->ptAddress);
        Mem_DeAlloc(a);
    }
}

// ---- Sending and receiving ----

int32_t Network_Send(const uint8_t* data, int32_t length, const NetworkAddress* address, int32_t addressLength) {
    // kind is 0 when the datagram was handed to the socket, 2 for a real send error, and 3 for no
    // socket or a socket not ready. The caller receives this value.
    int32_t kind = 0, error = 0;
    // No test for room before the send: a send that would wait fails at once
    // instead, one system call a packet rather than two. No socket, or a
    // socket that is gone, reads as not writable, as the test read it.
    ssize_t sent = -1;
    if (Network_t.nSocket < 0) {
        kind = 3;
    } else {
        sent = sendto(Network_t.nSocket, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                      reinterpret_cast<const sockaddr*>(address), socklen_t(addressLength));
        if (sent < 0 && IsNotReady(errno)) kind = 3;
    }
    if (kind == 0) {
        if (sent < 0) {
            kind = 2;
            error = errno;
            Network_DebugError("Network_Send:sendto()", error);
        } else if (sent != length) {
            // A short send is only logged. It still counts as success, with the full length
            // recorded.
            Network_Log("Network_Send():incomplete packet sent (%d/%d)\n", int32_t(sent), length);
        }
    }
    // Statistics add the IP and UDP header size to the payload, but only for a send that
    // succeeded.
    int32_t bytes = kind == 0 ? length + NETWORK_IP_UDP_HEADER : 0;
    Network_RecordSendStat(bytes, kind, error);
    if (kind == 0) {
        ++Network_tCounters.nSendOK;
        Network_tCounters.nBytesSent += bytes;
    } else {
        ++Network_tCounters.nSendError;
    }
    return kind;
}

// Returns -2 when there is no socket or nothing is waiting. Returns 0 for a connection reset or
// refused error, or for an empty datagram, so the caller keeps reading. Returns -1 for any other
// error, which is also recorded. Otherwise it returns the byte count.
int32_t Network_Receive(int32_t socket, uint8_t* buffer, NetworkAddress* from) {
    // No test for a waiting datagram before the read: a read that would wait
    // fails at once instead, one system call a datagram rather than two.
    if (socket < 0) return -2;
    int32_t start = Timer_Read();
    socklen_t n = sizeof *from;
    std::memset(from, 0, sizeof *from);
    ssize_t got = recvfrom(socket, buffer, NETWORK_MAX_READ, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(from), &n);
    // Unsigned subtraction keeps the elapsed time right across a wrap of the timer.
    int32_t took = int32_t(uint32_t(Timer_Read()) - uint32_t(start));
    if (took > 10) Network_Log("Network_receive: Slow recvfrom(): %dms\n", took);
    if (got < 0) {
        int32_t error = errno;
        if (IsNotReady(error)) return -2;
        // These errors concern an earlier send, not this read. They return 0 without a statistic
        // so that reading goes on.
        if (error == ECONNRESET || error == ECONNREFUSED) return 0;
        Network_RecordReceiveStat(0, 4, error);
        return -1;
    }
    if (got == 0) {
        // Dropped and counted; the datagrams behind it are read on, or one
        // empty datagram would leave them waiting and the socket wait spinning.
        ++Network_tCounters.nEmptyDropped;
        Network_LogLimited("Network_Receive(): Got 0 bytes but no error\n");
        Network_RecordReceiveStat(0, 5, 0);
        return 0;
    }
    Network_RecordReceiveStat(int32_t(got) + NETWORK_IP_UDP_HEADER, 0, 0);
    return int32_t(got);
}

// ---- Side sockets ----

int32_t Network_OpenSideSocket(const NetworkAddress* bindTo, int32_t isBroadcast, const char** failedCall) {
    const char* unused;
    // failedCall is optional. When given, it receives the name of the step that failed.
    if (!failedCall) failedCall = &unused;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *failedCall = "socket";
        return -1;
    }
    if (!Network_SetNonBlocking(s)) {
        *failedCall = "non-blocking";
        const int error = errno;
        close(s);
        // errno is restored after close so the caller sees the error of the step that failed, not
        // one from close.
        errno = error;
        return -1;
    }
    if (isBroadcast) {
        const int on = 1;
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Without bindTo, the socket binds to every interface with port 0, so the system picks the
    // port.
    const sockaddr_in* local = bindTo ? In(bindTo) : &any;
    if (bind(s, reinterpret_cast<const sockaddr*>(local), sizeof *local) != 0) {
        *failedCall = "bind";
        const int error = errno;
        close(s);
        errno = error;
        return -1;
    }
    return s;
}

void Network_CloseSocket(int32_t socket) {
    if (socket >= 0) close(socket);
}

int32_t Network_GetSocketAddress(int32_t socket, NetworkAddress* address) {
    std::memset(address, 0, sizeof *address);
    socklen_t size = sizeof *address;
    // Returns 1 only if getsockname succeeds and the result is IPv4, and 0 otherwise. The address
    // is zeroed first in either case.
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(address), &size) != 0) return 0;
    return Network_IsIPv4Address(address);
}

int32_t Network_SendTo(int32_t socket, const void* data, int32_t length, const NetworkAddress* to) {
    // No send flags are passed here, so whether the call can wait depends on the socket; sockets
    // from Network_OpenSideSocket are non-blocking. Any error becomes -1.
    const ssize_t sent = sendto(socket, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(to),
                                sizeof *to);
    return sent < 0 ? -1 : static_cast<int32_t>(sent);
}

int32_t Network_ReceiveFrom(int32_t socket, void* buffer, int32_t size, NetworkAddress* from) {
    std::memset(from, 0, sizeof *from);
    socklen_t length = sizeof *from;
    const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(from), &length);
    if (n < 0) return -1;
    // A shorter address is no IPv4 one.
    if (length < sizeof(sockaddr_in)) std::memset(from, 0, sizeof *from);
    return static_cast<int32_t>(n);
}

// ---- Socket wait ----

void Network_ClearWaitSockets() { Network_t.nWaitSockets = 0; }

void Network_AddWaitSocket(int32_t socket) {
    // Negative sockets, duplicates and additions beyond capacity are dropped without any report.
    if (socket < 0 || Network_t.nWaitSockets >= NETWORK_MAX_WAIT_SOCKETS) return;
    for (int32_t i = 0; i < Network_t.nWaitSockets; ++i)
        if (Network_t.anWaitSocket[i] == socket) return;
    Network_t.anWaitSocket[Network_t.nWaitSockets++] = socket;
}

void Network_RemoveWaitSocket(int32_t socket) {
    for (int32_t i = 0; i < Network_t.nWaitSockets; ++i) {
        if (Network_t.anWaitSocket[i] == socket) {
            // The last entry fills the gap, so removal does not keep the order. A socket that is
            // not in the set is ignored.
            Network_t.anWaitSocket[i] = Network_t.anWaitSocket[--Network_t.nWaitSockets];
            return;
        }
    }
}

void Network_Wait(int32_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    // Has room for the game socket plus every wait socket, the most Network_AddWaitSocket allows.
    pollfd fds[NETWORK_MAX_WAIT_SOCKETS + 1];
    nfds_t n = 0;
    if (Network_GetGlobalUDPSocket() >= 0) fds[n++] = pollfd{Network_GetGlobalUDPSocket(), POLLIN, 0};
    for (int32_t i = 0; i < Network_t.nWaitSockets; ++i) fds[n++] = pollfd{Network_t.anWaitSocket[i], POLLIN, 0};
    // With nothing to poll, the call still waits for the same time by sleeping.
    if (n == 0) {
        Network_Sleep(milliseconds);
        return;
    }
    PollUntil(fds, n, milliseconds);
}

void Network_Sleep(int32_t milliseconds) {
    // Zero or negative times return at once, without any system call.
    if (milliseconds <= 0) return;
    PollUntil(nullptr, 0, milliseconds);
}
