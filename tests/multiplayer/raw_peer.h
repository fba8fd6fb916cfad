// A peer that speaks the game's transport byte by byte over its own UDP socket
// on 127.0.0.1, independent of the code under test: it builds packets from
// their fields and reads the packets it receives, strictly.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "multiplayer/network/network.h"

namespace vaq2test {

using Bytes = std::vector<uint8_t>;

// The fields of one packet as the peer sees them.
struct PeerPacket {
    uint32_t nPacketID = 0;
    int32_t nNetworkID = 0;
    uint8_t nKind = 0;
    Bytes payload;
};

// A packet's 24 + L bytes; the checksum is computed unless given.
Bytes MakePacket(uint8_t kind, uint32_t packetID, int32_t networkID, const Bytes& payload, int32_t checksum = -1,
                 int32_t length = -1);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes FromText(const std::string& text);
// Every well-formed packet of a datagram, in order (exact framing only).
std::vector<PeerPacket> ReadPackets(const Bytes& datagram);
uint32_t LE32(const uint8_t* p);
Bytes LE32Bytes(uint32_t v);
// Writes v little-endian over b[at, at + 4), which must exist.
void Put32(Bytes* b, size_t at, uint32_t v);

// A socket address as the transport's opaque address, and back.
NetworkAddress ToNetwork(const sockaddr_in& address);
sockaddr_in FromNetwork(const NetworkAddress& address);

class RawPeer {
public:
    // Bound to 127.0.0.1 on a port the system chooses, or the port given.
    explicit RawPeer(int32_t port = 0);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int32_t Port() const;
    const sockaddr_in& Address() const { return address_; }
    // The same address as the transport takes it.
    const NetworkAddress& NetAddress() const { return netAddress_; }
    void SendTo(const sockaddr_in& to, const Bytes& datagram) const;
    void SendTo(const NetworkAddress& to, const Bytes& datagram) const { SendTo(FromNetwork(to), datagram); }
    // The next datagram, waiting at most timeoutMs; false when none came.
    bool Receive(Bytes* datagram, int32_t timeoutMs, sockaddr_in* from = nullptr) const;
    // Every datagram that arrives within the time, each split into packets.
    std::vector<PeerPacket> ReceiveAll(int32_t timeoutMs) const;

private:
    int fd_ = -1;
    sockaddr_in address_{};
    NetworkAddress netAddress_{};
};

// 127.0.0.1 and the port.
sockaddr_in Loopback(int32_t port);

}  // namespace vaq2test
