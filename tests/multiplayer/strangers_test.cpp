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

}  // namespace
}  // namespace vaq2test
