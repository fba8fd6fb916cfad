/*
 * Builds, parses and exchanges the transport's packets for tests. MakePacket wraps a payload
 * between a fixed four-byte start marker and a fixed four-byte end marker, behind a 20-byte
 * header. ReadPackets walks a datagram of such frames back into PeerPacket fields. RawPeer owns
 * one UDP socket bound on loopback: Receive waits with poll for a single datagram, and ReceiveAll
 * keeps receiving and splits each datagram with ReadPackets. ToNetwork and FromNetwork carry a
 * sockaddr_in to and from the transport's NetworkAddress through its four octets and its port.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vaq2test {

// The bytes 01 02 00 00 give 0x0201 = 513.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

Bytes LE32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

void Put32(Bytes* b, size_t at, uint32_t v) {
    const Bytes le = LE32Bytes(v);
    std::memcpy(b->data() + at, le.data(), 4);
}

// A negative checksum or length means compute it: the payload's byte sum cut to 16 bits, or the
// payload's size. Passing either one lets a test send a wrong value. Layout: marker 0-3, packet id
// 4-7, network id 8-11, checksum 12-13, length 14-15, kind 16, zeros 17-19, payload from 20, end
// marker after it.
Bytes MakePacket(uint8_t kind, uint32_t packetID, int32_t networkID, const Bytes& payload, int32_t checksum,
                 int32_t length) {
    uint32_t sum = 0;
    for (uint8_t b : payload) sum += b;
    uint16_t c = checksum >= 0 ? uint16_t(checksum) : uint16_t(sum);
    uint16_t l = length >= 0 ? uint16_t(length) : uint16_t(payload.size());
    Bytes p = {0xDE, 0xAD, 0xBE, 0xEF};
    Bytes id = LE32Bytes(packetID), nid = LE32Bytes(uint32_t(networkID));
    p.insert(p.end(), id.begin(), id.end());
    p.insert(p.end(), nid.begin(), nid.end());
    // Checksum and length go high byte first, unlike the little-endian ids; a byte sum of 70000 is
    // stored as 4464.
    p.push_back(uint8_t(c >> 8));
    p.push_back(uint8_t(c));
    p.push_back(uint8_t(l >> 8));
    p.push_back(uint8_t(l));
    p.push_back(kind);
    p.push_back(0);
    p.push_back(0);
    p.push_back(0);
    p.insert(p.end(), payload.begin(), payload.end());
    p.insert(p.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& b : parts) all.insert(all.end(), b.begin(), b.end());
    return all;
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Stops rather than skips at a wrong marker, a length past the data or a wrong end marker, and
// keeps the packets before it. The checksum and the zero bytes are not checked. With payloads of 3
// and 0 bytes, i moves 0, 27, 51.
std::vector<PeerPacket> ReadPackets(const Bytes& d) {
    std::vector<PeerPacket> out;
    size_t i = 0;
    while (i + 24 <= d.size()) {
        if (!(d[i] == 0xDE && d[i + 1] == 0xAD && d[i + 2] == 0xBE && d[i + 3] == 0xEF)) break;
        size_t l = size_t(d[i + 14] << 8 | d[i + 15]);
        if (i + 24 + l > d.size()) break;
        const uint8_t* t = &d[i + 20 + l];
        if (!(t[0] == 0xBA && t[1] == 0xDE && t[2] == 0xAB && t[3] == 0xEE)) break;
        PeerPacket p;
        p.nPacketID = LE32(&d[i + 4]);
        p.nNetworkID = int32_t(LE32(&d[i + 8]));
        p.nKind = d[i + 16];
        p.payload.assign(d.begin() + long(i) + 20, d.begin() + long(i + 20 + l));
        out.push_back(p);
        i += 24 + l;
    }
    return out;
}

sockaddr_in Loopback(int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// On a socket or bind failure fd_ stays -1, so IsOpen is false. getsockname reads back the port
// the system picked when 0 was asked, and netAddress_ is built after it so it carries the real
// port.
RawPeer::RawPeer(int32_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    address_ = Loopback(port);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    socklen_t n = sizeof address_;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &n);
    netAddress_ = ToNetwork(address_);
}

// s_addr is in network order, so octets[0] is the first dotted number (127 for loopback); the port
// is turned to host order.
NetworkAddress ToNetwork(const sockaddr_in& address) {
    uint8_t octets[4];
    std::memcpy(octets, &address.sin_addr.s_addr, 4);
    NetworkAddress a;
    Network_MakeAddress(&a, octets, ntohs(address.sin_port));
    return a;
}

sockaddr_in FromNetwork(const NetworkAddress& address) {
    uint8_t octets[4];
    int32_t port;
    Network_SetSocketData(&address, octets, &port);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    std::memcpy(&a.sin_addr.s_addr, octets, 4);
    return a;
}

RawPeer::~RawPeer() {
    if (fd_ >= 0) close(fd_);
}

int32_t RawPeer::Port() const { return ntohs(address_.sin_port); }

void RawPeer::SendTo(const sockaddr_in& to, const Bytes& datagram) const {
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// poll gives 0 on timeout and less than 0 on error, both of which return false. The buffer takes
// any UDP datagram and is then cut to the size received.
bool RawPeer::Receive(Bytes* datagram, int32_t timeoutMs, sockaddr_in* from) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    datagram->resize(65536);
    sockaddr_in f{};
    socklen_t n = sizeof f;
    ssize_t got = recvfrom(fd_, datagram->data(), datagram->size(), 0, reinterpret_cast<sockaddr*>(&f), &n);
    if (got < 0) return false;
    datagram->resize(size_t(got));
    if (from) *from = f;
    return true;
}

// Each Receive waits timeoutMs anew, so this runs as long as datagrams keep coming and ends at the
// first quiet interval.
std::vector<PeerPacket> RawPeer::ReceiveAll(int32_t timeoutMs) const {
    std::vector<PeerPacket> all;
    Bytes d;
    while (Receive(&d, timeoutMs)) {
        auto ps = ReadPackets(d);
        all.insert(all.end(), ps.begin(), ps.end());
    }
    return all;
}

}  // namespace vaq2test
