// What strangers and members can send that costs them nothing, played
// against the transport over loopback: empty datagrams, crafted datagrams for
// the scanner, packets of an unknown kind, info requests from many addresses
// and guaranteed packets far ahead of their sequence.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>

#include "foundation/linelimit.h"
#include "transport_fixture.h"

namespace vaq2test {
namespace {

// ---- Unknown packets ----

// One datagram of 682 packets of an unknown kind writes at most the lines
// the limiter lets through; before, 682 lines.
TEST_F(TransportTest, UnknownPacketsWriteABoundedNumberOfLines) {
    StartServer();
    RawPeer stranger;
    Bytes d;
    for (int32_t i = 0; i < 682; ++i) {
        const Bytes p = MakePacket(9, uint32_t(i), 0, Bytes());
        d.insert(d.end(), p.begin(), p.end());
    }
    ASSERT_LE(d.size(), size_t(NETWORK_MAX_READ));
    const size_t before = LogLines().size();
    for (int32_t k = 0; k < 3; ++k) {
        stranger.SendTo(ServerAddress(), d);
        ASSERT_EQ(Serve(1), 1);
    }
    EXPECT_EQ(CountLogLines("Network_ServerHandleReceivedPacket: Unknown message type\n"), LINELIMIT_LINES);
    EXPECT_LE(LogLines().size() - before, size_t(LINELIMIT_LINES + 2));
}

// ---- Empty datagrams ----

Bytes G(uint32_t sequence, const std::string& text) {
    return MakePacket(NETWORKPACKET_TYPE_GUARANTEED, sequence, 0, FromText(text));
}

std::vector<uint32_t> Acks(const RawPeer& peer, int32_t waitMs = 50) {
    std::vector<uint32_t> ids;
    for (const PeerPacket& p : peer.ReceiveAll(waitMs))
        if (p.nKind == NETWORKPACKET_TYPE_ACK) ids.push_back(p.nPacketID);
    return ids;
}

// An empty datagram is dropped and counted, and the packet queued behind it
// is read in the same pass: before, each pass stopped at the first one and
// the socket wait spun on what was left.
TEST_F(TransportTest, EmptyDatagramsAreDroppedAndTheOnesBehindThemRead) {
    StartServer();
    RawPeer member, stranger;
    ASSERT_TRUE(member.IsOpen() && stranger.IsOpen());
    Network_AddIDItem(5, &member.NetAddress());
    constexpr int32_t kRounds = 20, kEmpty = 50;
    int32_t passes = 0;
    for (int32_t round = 1; round <= kRounds; ++round) {
        for (int32_t i = 0; i < kEmpty; ++i) stranger.SendTo(ServerAddress(), Bytes());
        member.SendTo(ServerAddress(), G(uint32_t(round), "ping"));
        // Bounded: at most 2 s per round.
        const int32_t start = Timer_Read();
        int32_t read = 0;
        while (read == 0 && Timer_Read() - start < 2000) {
            Network_Wait(20);
            read += Network_RunServer(ptServer_);
            ++passes;
        }
        ASSERT_EQ(read, 1) << round;
        EXPECT_EQ(Acks(member), (std::vector<uint32_t>{uint32_t(round)})) << round;
    }
    EXPECT_EQ(Network_tCounters.nEmptyDropped, kRounds * kEmpty);
    EXPECT_EQ(Network_GetLastDelivered(5), uint32_t(kRounds));
    // One pass per round; the datagrams may trickle in over a second pass.
    EXPECT_LE(passes, 2 * kRounds);
    EXPECT_LE(CountLogLines("Network_Receive(): Got 0 bytes but no error\n"), LINELIMIT_LINES);
}

// ---- Crafted datagrams ----

// The crafted datagram: the unit DE AD BE EF 00 00 1F F4 (a magic whose length
// field points past most of the datagram) repeated, ending in a trailer.
Bytes Crafted(size_t size) {
    static const uint8_t unit[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x1F, 0xF4};
    Bytes d(size);
    for (size_t i = 0; i < size; ++i) d[i] = unit[i % 8];
    const uint8_t trailer[4] = {0xBA, 0xDE, 0xAB, 0xEE};
    std::memcpy(d.data() + size - 4, trailer, 4);
    return d;
}

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 r(seed);
    Bytes d(size);
    for (uint8_t& b : d) b = uint8_t(r());
    return d;
}

Bytes ValidPackets(size_t size) {
    Bytes d;
    for (uint32_t id = 1; d.size() + 280 <= size; ++id) {
        const Bytes p = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, id, 0, Bytes(256, uint8_t(id)));
        d.insert(d.end(), p.begin(), p.end());
    }
    return d;
}

struct ScanBudgetCase {
    const char* name;
    std::vector<Bytes> datagrams;  // from one address, in order
    int32_t packets;  // valid packets among them
};

// Each byte of the data scanned is summed at most once, whatever the magics
// and length fields inside it say; before, the crafted datagram had 8.4 million
// bytes summed (every magic's 8180-byte payload).
TEST(NetworkScanBudgetTest, EveryByteIsSummedAtMostOnce) {
    const size_t big = size_t(NETWORK_MAX_READ);
    const Bytes crafted = Crafted(big);
    const std::vector<ScanBudgetCase> cases = {
        {"random bytes", {Random(big, 1)}, 0},
        {"valid packets", {ValidPackets(big)}, int32_t(big / 280)},
        {"crafted", {crafted}, 0},
        {"crafted in two halves", {Bytes(crafted.begin(), crafted.begin() + 8000), Bytes(crafted.begin() + 8000, crafted.end())}, 0},
        {"crafted twice", {crafted, crafted}, 0},
    };
    const NetworkAddress from = ToNetwork(Loopback(4000));
    for (const ScanBudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto parse = std::make_unique<NetworkParseContext>();
        Network_ClearParseContext(parse.get());
        int32_t packets = 0;
        for (const Bytes& d : c.datagrams) {
            const int32_t carried = parse->nCarry;
            Network_SetupParsePacket(parse.get(), d.data(), int32_t(d.size()), &from);
            while (Network_ParsePacket(parse.get())) ++packets;
            EXPECT_LE(parse->nSummed, carried + int32_t(d.size()));
        }
        EXPECT_EQ(packets, c.packets);
    }
}

// The checksum of a payload at any offset and of any length, whether it lies
// inside one running-sum block, crosses their edges or covers several: each
// good packet is found, and the same packet with one payload byte changed is
// not.
TEST(NetworkScanBudgetTest, ChecksumsHoldAtEveryOffsetAndLength) {
    const NetworkAddress from = ToNetwork(Loopback(4000));
    std::mt19937 r(3);
    for (int32_t length : {0, 1, 7, 15, 16, 17, 48, 63, 64, 65, 127, 128, 129, 200, 1000}) {
        for (int32_t offset = 0; offset < 70; offset += 3) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", offset " << offset);
            Bytes payload(size_t(length), 0);
            for (uint8_t& b : payload) b = uint8_t(r() | 0x80);  // high bytes: the sums wrap
            for (int32_t isSpoilt = 0; isSpoilt < 2; ++isSpoilt) {
                Bytes d(size_t(offset), 0x11);
                Bytes p = MakePacket(9, 1, 0, payload);
                if (isSpoilt && length > 0) p[NETWORKPACKET_HEADER_SIZE + size_t(length) / 2] ^= 0x01;
                d.insert(d.end(), p.begin(), p.end());
                auto parse = std::make_unique<NetworkParseContext>();
                Network_ClearParseContext(parse.get());
                Network_SetupParsePacket(parse.get(), d.data(), int32_t(d.size()), &from);
                int32_t packets = 0;
                while (Network_ParsePacket(parse.get())) ++packets;
                EXPECT_EQ(packets, isSpoilt && length > 0 ? 0 : 1);
            }
        }
    }
}

// Planted magics cost a bounded number of candidates: past the limit the rest
// of the datagram is dropped and counted, while a packet behind fewer bad
// candidates is still found.
TEST(NetworkScanBudgetTest, FailedCandidatesGiveUpTheRestOfTheDatagram) {
    const NetworkAddress from = ToNetwork(Loopback(4000));
    const Bytes good = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 7, 0, Bytes(40, 0x11));
    struct Case {
        int32_t badMagics;
        int32_t packets;
        int32_t givenUp;
    };
    for (const Case& k : {Case{NETWORK_MAX_FAILED_CANDIDATES - 1, 1, 0}, Case{NETWORK_MAX_FAILED_CANDIDATES, 0, 1}}) {
        SCOPED_TRACE(k.badMagics);
        // Each bad magic claims an empty payload whose checksum is wrong,
        // closed at once by a trailer.
        Bytes d;
        for (int32_t i = 0; i < k.badMagics; ++i) {
            Bytes bad = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, Bytes(4, 0x22));
            bad[NETWORKPACKET_HEADER_SIZE] ^= 0xFF;
            d.insert(d.end(), bad.begin(), bad.end());
        }
        d.insert(d.end(), good.begin(), good.end());
        auto parse = std::make_unique<NetworkParseContext>();
        Network_ClearParseContext(parse.get());
        const int32_t before = Network_tCounters.nScanGivenUp;
        Network_SetupParsePacket(parse.get(), d.data(), int32_t(d.size()), &from);
        int32_t packets = 0;
        while (Network_ParsePacket(parse.get())) ++packets;
        EXPECT_EQ(packets, k.packets);
        EXPECT_EQ(Network_tCounters.nScanGivenUp - before, k.givenUp);
        EXPECT_EQ(parse->nCarry, 0);
    }
    // The crafted datagram is given up after the limit, not scanned through.
    const Bytes crafted = Crafted(size_t(NETWORK_MAX_READ));
    auto parse = std::make_unique<NetworkParseContext>();
    Network_ClearParseContext(parse.get());
    Network_SetupParsePacket(parse.get(), crafted.data(), int32_t(crafted.size()), &from);
    while (Network_ParsePacket(parse.get())) {
    }
    EXPECT_EQ(parse->nFailed, NETWORK_MAX_FAILED_CANDIDATES);
}

// What is carried to the next datagram of the same sender goes with at most
// NETWORK_MAX_CARRY_JOINS datagrams: tiny datagrams cannot have a large
// carry scanned again and again.
TEST(NetworkScanBudgetTest, ACarryIsJoinedToABoundedNumberOfDatagrams) {
    const Bytes open = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, Bytes(12000, 0x33));
    const Bytes head(open.begin(), open.begin() + 10000);
    const NetworkAddress from = ToNetwork(Loopback(4000));
    auto parse = std::make_unique<NetworkParseContext>();
    Network_ClearParseContext(parse.get());
    Network_SetupParsePacket(parse.get(), head.data(), int32_t(head.size()), &from);
    while (Network_ParsePacket(parse.get())) {
    }
    EXPECT_EQ(parse->nCarry, 10000);
    const uint8_t one = 0x33;
    for (int32_t k = 1; k <= NETWORK_MAX_CARRY_JOINS; ++k) {
        Network_SetupParsePacket(parse.get(), &one, 1, &from);
        while (Network_ParsePacket(parse.get())) {
        }
        if (k < NETWORK_MAX_CARRY_JOINS)
            EXPECT_EQ(parse->nCarry, 10000 + k) << k;
        else
            EXPECT_EQ(parse->nCarry, 0);
    }
    // Split once, the same packet still arrives whole.
    Network_ClearParseContext(parse.get());
    int32_t packets = 0;
    for (const Bytes& d : {head, Bytes(open.begin() + 10000, open.end())}) {
        Network_SetupParsePacket(parse.get(), d.data(), int32_t(d.size()), &from);
        while (Network_ParsePacket(parse.get())) ++packets;
    }
    EXPECT_EQ(packets, 1);
}

// ---- Info requests ----

// A socket on 127.0.0.<host> (host in 1..2^24-2) at a port the system chooses.
class LoopbackSender {
public:
    explicit LoopbackSender(uint32_t host) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | host);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
        socklen_t n = sizeof address_;
        if (fd_ >= 0) getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &n);
    }
    ~LoopbackSender() {
        if (fd_ >= 0) close(fd_);
    }
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    const sockaddr_in& Address() const { return address_; }
    void SendTo(const sockaddr_in& to, const Bytes& datagram) const {
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

// Info requests from fifteen addresses and one real client fill the load
// queue of a sixteen-place server only for the hold: a host that has neither
// connected nor asked again within it no longer counts as loading, while the
// client that asked in time keeps its place until it connects.
TEST_F(TransportTest, InfoRequestsHoldPlacesOnlyForTheHold) {
    StartServer();
    NetManager_SetStartGameStatus(1);
    const int32_t limit = ServerConfig_tServerConfig.nMaxPlayers;
    ServerConfig_tServerConfig.nMaxPlayers = 16;
    const Bytes ask = MakePacket(NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, 0, Bytes());
    RawPeer client;
    client.SendTo(ServerAddress(), ask);
    ASSERT_EQ(Serve(1), 1);
    std::vector<std::unique_ptr<LoopbackSender>> askers;
    for (uint32_t h = 2; h < 17; ++h) {
        askers.push_back(std::make_unique<LoopbackSender>(h));
        ASSERT_TRUE(askers.back()->IsOpen());
        askers.back()->SendTo(ServerAddress(), ask);
        ASSERT_EQ(Serve(1), 1);
    }
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 16);
    EXPECT_EQ(NetManager_IsServerFullIncludingLoading(), 1);
    // The strangers' hold runs out; the client's has not.
    for (const auto& a : askers) {
        const NetworkAddress address = ToNetwork(a->Address());
        LoadQueueEntry* e = Network_GetFromLoadQueue(&address);
        ASSERT_NE(e, nullptr);
        e->nTime -= NETWORK_LOADING_HOLD_MS + 1;
    }
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 1);
    EXPECT_EQ(NetManager_IsServerFullIncludingLoading(), 0);
    EXPECT_NE(Network_GetFromLoadQueue(&client.NetAddress()), nullptr);
    client.SendTo(ServerAddress(), MakePacket(NETWORKPACKET_TYPE_CLIENTCONNECT, 0, 0, Bytes(20, 0)));
    ASSERT_EQ(Serve(1), 1);
    EXPECT_EQ(Network_NumberOfLoadingHosts(), 0);
    ServerConfig_tServerConfig.nMaxPlayers = limit;
}

// ---- Parked packets ----

// Four members sending far more than their share ahead of their sequence
// leave room for a fifth's out-of-order packet, which is acknowledged; before,
// four times 256 parked packets filled the list (1,024) and the fifth's
// packet was dropped unacknowledged.
TEST_F(TransportTest, EachHostParksOnlyItsShare) {
    StartServer();
    std::vector<std::unique_ptr<RawPeer>> members;
    for (int32_t id = 1; id <= 5; ++id) {
        members.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(members.back()->IsOpen());
        Network_AddIDItem(id, &members.back()->NetAddress());
    }
    // The server's own entry is no host that sends.
    const int32_t share = Network_GetParkShare();
    EXPECT_EQ(share, NETWORK_MAX_PARKED / 5);
    for (int32_t m = 0; m < 4; ++m) {
        Bytes d;
        for (uint32_t seq = 2; seq < 2 + NETWORK_MAX_PARK_AHEAD; ++seq) {
            const Bytes p = G(seq, "x");
            d.insert(d.end(), p.begin(), p.end());
        }
        members[size_t(m)]->SendTo(ServerAddress(), d);
        ASSERT_EQ(Serve(1), 1);
        EXPECT_EQ(Network_NumberOfWaitingFromHost(m + 1), share) << m;
        EXPECT_EQ(Acks(*members[size_t(m)], 20).size(), size_t(share)) << m;
    }
    EXPECT_EQ(Network_NumberOfParked(), 4 * share);
    members[4]->SendTo(ServerAddress(), G(3, "honest"));
    ASSERT_EQ(Serve(1), 1);
    EXPECT_EQ(Acks(*members[4]), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Network_NumberOfWaitingFromHost(5), 1);
}

}  // namespace
}  // namespace vaq2test
