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
    Network_AddIDItem(5, &member.Address());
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

}  // namespace
}  // namespace vaq2test
