// The transport: packet encoding, the scanner, guaranteed delivery with its
// acknowledgements, simulated loss and the traffic figures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "transport_fixture.h"

namespace vaq2test {
namespace {

// Builds a guaranteed packet carrying the text as its payload under the given sequence number,
// addressed to destination 0 unless another is given; the delivery tests feed these to the server
// as if a peer had sent them.
Bytes G(uint32_t sequence, const std::string& text, int32_t destination = 0) {
    return MakePacket(NETWORKPACKET_TYPE_GUARANTEED, sequence, destination, FromText(text));
}

// Builds an acknowledgement for the sequence number; as the tests use it, the id field names the
// host whose queued packet is being confirmed, and the 20 zero bytes fill the payload.
Bytes Ack(uint32_t sequence, int32_t id) {
    return MakePacket(NETWORKPACKET_TYPE_ACK, sequence, id, Bytes(20, 0));
}

// Collects the payloads of guaranteed and unreliable delivery events in the order they were
// recorded; every other event kind is skipped.
std::vector<std::string> Delivered() {
    std::vector<std::string> out;
    for (const TransportEvent& e : Events())
        if (e.nEvent == NETWORKEVENT_GUARANTEED || e.nEvent == NETWORKEVENT_UNRELIABLE) out.push_back(e.payload);
    return out;
}

// ---- Encoding ----

TEST_F(TransportTest, GuaranteedPacketIsEncodedFieldByField) {
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    // Registering the peer's address under ID 5 is what lets the send queue find where destination
    // 5 lives.
    Network_AddIDItem(5, &peer.NetAddress());
    const uint8_t abc[] = {'A', 'B', 'C'};
    // A second argument of 0 queues a guaranteed packet, which goes out only when the send queues
    // are handled; the unreliable kinds used below go straight out.
    Network_AddPacketToQueue(5, 0, abc, 3);
    Network_HandleSendQueues();
    Bytes got;
    ASSERT_TRUE(peer.Receive(&got, 1000));
    // The whole datagram is written out byte for byte, so any change to the header, payload or
    // framing layout fails here.
    const Bytes expected = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xC6,
                            0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0xBA, 0xDE, 0xAB, 0xEE};
    EXPECT_EQ(got, expected);
    // Not due again before the resend delay; it stays until acknowledged.
    Network_HandleSendQueues();
    // The packet was just sent, so a second pass finds it not yet due and puts nothing on the
    // wire.
    EXPECT_FALSE(peer.Receive(&got, 50));
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_NEW], 1);
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_RESEND], 0);
    // The packet stays buffered because nothing has acknowledged it.
    EXPECT_EQ(Network_NumberOfGuaranteedBufferedForHost(5), 1);
    // Sequence 1 was used by the packet just sent, so host 5's next one is 2.
    EXPECT_EQ(Network_GetNextSendSequence(5), 2u);
}

TEST_F(TransportTest, UnreliablePacketsCountFromOneAndUnknownDestinationsAreSkipped) {
    StartServer();
    RawPeer peer;
    Network_AddIDItem(3, &peer.NetAddress());
    const uint8_t x[] = {'x'};
    Network_AddPacketToQueue(3, 1, x, 1);
    Network_AddPacketToQueue(3, 2, x, 1);
    // Destination 9 was never registered, so this unreliable packet is skipped and logged rather
    // than queued.
    Network_AddPacketToQueue(9, 1, x, 1);
    auto packets = peer.ReceiveAll(100);
    ASSERT_EQ(packets.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(packets[i].nKind, NETWORKPACKET_TYPE_UNRELIABLE);
        // The two unreliable packets to host 3 get IDs 1 and 2 in queue order.
        EXPECT_EQ(packets[i].nPacketID, i + 1);
        EXPECT_EQ(packets[i].nNetworkID, 3);
    }
    EXPECT_TRUE(HasLogLine("Network_AddPacketToQueue: No socket found for [9], skipping non-guaranteed message\n"));
    // Unreliable packets bypass the queue, and the skipped one was never added, so nothing is
    // left.
    EXPECT_EQ(Network_NumberOfQueued(), 0);
}

// ---- Scanner ----

struct Datagram {
    // The raw bytes handed to the scanner as one datagram.
    Bytes bytes;
    int32_t nFrom;  // 0 or 1: which of two addresses sent it
};

// One scanning scenario: its datagrams are fed in order, and the payloads found must match the
// expected list exactly and in order.
struct ScanCase {
    const char* name;
    std::vector<Datagram> datagrams;
    std::vector<std::string> payloads;
};

// Wraps raw payload bytes in an unreliable packet to destination 0; the ID defaults to 1.
Bytes Unreliable(const Bytes& payload, uint32_t id = 1) {
    return MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, id, 0, payload);
}
Bytes U(const std::string& text) { return Unreliable(FromText(text)); }
// Copies the half-open range [from, to) of the bytes, used to cut one packet across datagrams.
Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

TEST(NetworkScanTest, FindsEveryValidPacketAndNothingElse) {
    const Bytes split = U("split across datagrams");
    // This 16000-byte packet is later cut at byte 9000, so it must be reassembled across two
    // datagrams.
    const Bytes big = Unreliable(Bytes(16000, 0x11));
    const Bytes magicInside = U(std::string("a\xDE\xAD\xBE\xEFz", 6));
    const Bytes trailerInside = U(std::string("b\xBA\xDE\xAB\xEEz", 6));
    // Per the case names, this is the magic immediately followed by the trailer with nothing
    // between, which must yield no packet.
    const Bytes frame = {0xDE, 0xAD, 0xBE, 0xEF, 0xBA, 0xDE, 0xAB, 0xEE};
    // The length field is forced to 10 while only three payload bytes follow, so the scanner must
    // reject this one and still find the next packet.
    const Bytes longL = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, FromText("abc"), -1, 10);
    // The checksum is given as 'a' + 'b' so it agrees with a declared length of 2; the scanner
    // must go by the length field, not by the bytes present, and yield "ab".
    const Bytes shortL = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, FromText("abcdef"), 'a' + 'b', 2);
    // A checksum of 0 does not match the payload, so the packet must be dropped.
    const Bytes badSum = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, FromText("abc"), 0);
    // The declared length is larger than the assembly buffer holds, so the packet must be
    // discarded without disturbing the "ok" packet after it.
    const Bytes tooLong = MakePacket(NETWORKPACKET_TYPE_UNRELIABLE, 1, 0, FromText("abc"), -1, 16361);
    // Every payload length from 0 to 40 at every alignment, high bytes whose sums wrap.
    std::vector<Bytes> lengths;
    // The payload each packet of the loop is expected to yield, in the same order.
    std::vector<std::string> lengthPayloads;
    for (int32_t n = 0; n <= 40; ++n) {
        Bytes payload;
        // Bytes range from 0xF3 to 0xFF; for example n = 3 gives 0xFC, 0xF5, 0xFB, since
        // (0*7+3)%13 = 3, (7+3)%13 = 10 and (14+3)%13 = 4.
        for (int32_t k = 0; k < n; ++k) payload.push_back(uint8_t(0xFF - (k * 7 + n) % 13));
        // Each length gets its own ID, n + 1, so the 41 packets are distinct.
        lengths.push_back(Unreliable(payload, uint32_t(n + 1)));
        lengthPayloads.emplace_back(payload.begin(), payload.end());
    }
    Bytes joined;
    // All 41 packets back to back in one datagram, so each starts at a different alignment after
    // the one before.
    for (const Bytes& b : lengths) joined.insert(joined.end(), b.begin(), b.end());
    const std::vector<ScanCase> cases = {
        {"payloads of every length up to 40 back to back", {{joined, 0}}, lengthPayloads},
        {"two packets in one datagram", {{Concat({U("one"), U("two")}), 0}}, {"one", "two"}},
        {"garbage before, between and after",
         {{Concat({FromText("xx\xDE\xAD"), U("a"), FromText("junk\xBA\xDE"), U("b"), FromText("tail\xDE")}), 0}},
         {"a", "b"}},
        {"split over two datagrams from one address",
         {{Slice(split, 0, 10), 0}, {Slice(split, 10, split.size()), 0}},
         {"split across datagrams"}},
        {"magic split between datagrams", {{Slice(split, 0, 2), 0}, {Slice(split, 2, split.size()), 0}},
         {"split across datagrams"}},
        {"trailer split between datagrams",
         {{Slice(split, 0, split.size() - 2), 0}, {Slice(split, split.size() - 2, split.size()), 0}},
         {"split across datagrams"}},
        {"split over datagrams from two addresses",
         {{Slice(split, 0, 10), 0}, {Concat({Slice(split, 10, split.size()), U("other")}), 1}},
         {"other"}},
        {"16000-byte payload in two datagrams", {{Slice(big, 0, 9000), 0}, {Slice(big, 9000, big.size()), 0}},
         {std::string(16000, '\x11')}},
        {"magic bytes in a payload", {{magicInside, 0}}, {std::string("a\xDE\xAD\xBE\xEFz", 6)}},
        {"trailer bytes in a payload", {{trailerInside, 0}}, {std::string("b\xBA\xDE\xAB\xEEz", 6)}},
        {"8-byte frame alone", {{frame, 0}}, {}},
        {"8-byte frame before a packet", {{Concat({frame, U("after")}), 0}}, {"after"}},
        {"length above the bytes present", {{Concat({longL, U("next")}), 0}}, {"next"}},
        {"length below the bytes present", {{shortL, 0}}, {"ab"}},
        {"wrong checksum", {{Concat({badSum, U("ok")}), 0}}, {"ok"}},
        {"packet larger than the assembly buffer", {{Concat({tooLong, U("ok")}), 0}}, {"ok"}},
    };
    // Two loopback senders, picked by a datagram's nFrom, to test that partial bytes are not
    // joined across addresses.
    const NetworkAddress from[2] = {ToNetwork(Loopback(4000)), ToNetwork(Loopback(4001))};
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh, cleared context, so bytes left over from one case cannot
        // join the next.
        auto parse = std::make_unique<NetworkParseContext>();
        Network_ClearParseContext(parse.get());
        std::vector<std::string> found;
        for (const Datagram& d : c.datagrams) {
            // Each datagram is handed to the context with its sender; a partial packet carries
            // over only to the next datagram from the same address, which is why the two-address
            // case finds just "other".
            Network_SetupParsePacket(parse.get(), d.bytes.data(), int32_t(d.bytes.size()), &from[d.nFrom]);
            // ParsePacket returns true once per complete, valid packet, leaving ptPacket pointing
            // at it; false means the datagram is used up.
            while (Network_ParsePacket(parse.get())) {
                const uint8_t* p = parse->ptPacket;
                // The payload is read with the length from the packet's own length field.
                found.emplace_back(reinterpret_cast<const char*>(NetworkPacket_GetPayload(p)),
                                   NetworkPacket_GetLength(p));
            }
        }
        EXPECT_EQ(found, c.payloads);
    }
}

// ---- Guaranteed delivery ----

// The transport's millisecond clock stands still unless a test moves it, so
// whether a packet is due for a resend is what the test sets, not how long a
// busy machine took between two passes.
int32_t g_deliveryNow = 100000;

// Fixture for delivery: the transport's clock is frozen at g_deliveryNow, the server is running,
// and peer_ is registered as host 5.
class DeliveryTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // The clock is a global, so it is reset here or one test's waits would leak into the next.
        g_deliveryNow = 100000;
        // Routes every transport clock read to the test's variable.
        Timer_SetReadFn([] { return g_deliveryNow; });
        StartServer();
        ASSERT_TRUE(peer_.IsOpen());
        Network_AddIDItem(5, &peer_.NetAddress());
    }
    void Send(const Bytes& datagram, const RawPeer& from) {
        // Serve(1) must report exactly one datagram handled, so each check after a Send sees its
        // full effect.
        from.SendTo(ServerAddress(), datagram);
        ASSERT_EQ(Serve(1), 1);
    }
    std::vector<uint32_t> AcksReceived() {
        std::vector<uint32_t> ids;
        // Drains whatever reaches peer_ within 50 ms; each packet must be an acknowledgement, and
        // their sequence numbers are returned in arrival order.
        for (const PeerPacket& p : peer_.ReceiveAll(50)) {
            EXPECT_EQ(p.nKind, NETWORKPACKET_TYPE_ACK);
            ids.push_back(p.nPacketID);
        }
        return ids;
    }
    RawPeer peer_;
};

TEST_F(DeliveryTest, EarlyPacketsWaitForTheGap) {
    Send(G(1, "1"), peer_);
    // Sequence 2 has not arrived, so 3 is parked instead of delivered.
    Send(G(3, "3"), peer_);
    EXPECT_EQ(Network_NumberOfWaitingFromHost(5), 1);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1"}));
    // Sending 3 again must be acknowledged but must not add a second parked copy.
    Send(G(3, "3"), peer_);  // a resend of a parked packet is not parked twice
    EXPECT_EQ(Network_NumberOfParked(), 1);
    // Sequence 2 fills the gap, and the parked 3 is released in order right behind it.
    Send(G(2, "2"), peer_);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Network_NumberOfParked(), 0);
    EXPECT_EQ(Network_GetLastDelivered(5), 3u);
    // The address maps to host 5, so every event carries sender 5.
    for (const TransportEvent& e : Events()) EXPECT_EQ(e.nSender, 5);
    // Every copy is acknowledged; 3 once more when it is released.
    EXPECT_EQ(AcksReceived(), (std::vector<uint32_t>{1, 3, 3, 2, 3}));
}

TEST_F(DeliveryTest, PacketsParkedInDescendingOrderAllGoOutWhenTheGapFills) {
    Send(G(1, "1"), peer_);
    Send(G(4, "4"), peer_);
    Send(G(3, "3"), peer_);
    // Sequence 2 releases 3, and 3 in turn releases 4, all while this one datagram is processed.
    Send(G(2, "2"), peer_);
    // No further datagram is needed to release 4.
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Network_NumberOfParked(), 0);
}

// A parked packet's sender is whoever holds its address in the host list
// when the packet is released, not when it was parked.
TEST_F(DeliveryTest, ParkedPacketsFollowTheHostListAsItChanges) {
    Send(G(1, "1"), peer_);
    Send(G(3, "3"), peer_);
    ASSERT_EQ(Network_NumberOfParked(), 1);
    // The same address is re-registered under ID 7, which starts with nothing delivered.
    ASSERT_EQ(Network_RemoveIDItemFromID(5), 1);
    ASSERT_EQ(Network_AddIDItem(7, &peer_.NetAddress()), 1);
    // For host 7 this is sequence 1, so "a" is delivered at once while 3 stays parked.
    Send(G(1, "a"), peer_);
    EXPECT_EQ(Network_NumberOfParked(), 1);
    // Sequence 2 fills host 7's gap, and the parked 3 is now credited to 7.
    Send(G(2, "b"), peer_);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1", "a", "b", "3"}));
    EXPECT_EQ(Network_NumberOfParked(), 0);
    EXPECT_EQ(Network_GetLastDelivered(7), 3u);
    // Host 5 keeps the last number it reached before it was removed.
    EXPECT_EQ(Network_GetLastDelivered(5), 1u);
}

TEST_F(DeliveryTest, ParkedPacketsOfAHostThatLeftAreDropped) {
    RawPeer other;
    Network_AddIDItem(6, &other.NetAddress());
    // Sequence 3 from host 5 is parked with nothing delivered before it.
    Send(G(3, "3"), peer_);
    ASSERT_EQ(Network_NumberOfParked(), 1);
    ASSERT_EQ(Network_RemoveIDItemFromID(5), 1);
    // Processing a datagram from another host is enough to drop the parked packet whose address no
    // longer belongs to any host.
    Send(G(1, "x"), other);
    EXPECT_EQ(Network_NumberOfParked(), 0);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"x"}));
}

TEST_F(DeliveryTest, DuplicateIsDeliveredOnceAndAcknowledgedTwice) {
    Send(G(1, "once"), peer_);
    // Both copies are acknowledged, but the payload goes up only once.
    Send(G(1, "once"), peer_);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"once"}));
    EXPECT_EQ(AcksReceived(), (std::vector<uint32_t>{1, 1}));
}

TEST_F(DeliveryTest, FarAheadIsNeitherParkedNorAcknowledged) {
    Send(G(1001, "far"), peer_);
    // With nothing delivered yet the next expected sequence is 1, so the window ends at 1 +
    // NETWORK_MAX_PARK_AHEAD inclusive and this one lies just past it.
    Send(G(1 + NETWORK_MAX_PARK_AHEAD + 1, "just too far"), peer_);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(Network_NumberOfParked(), 0);
    EXPECT_TRUE(AcksReceived().empty());
    // Exactly at the edge of the window, this packet is parked.
    Send(G(1 + NETWORK_MAX_PARK_AHEAD, "at the edge"), peer_);
    EXPECT_EQ(Network_NumberOfParked(), 1);
}

TEST_F(DeliveryTest, StrangersDeliverNothing) {
    RawPeer stranger;
    // The stranger's address is in no host list, so both its guaranteed and its unreliable packet
    // are ignored.
    Send(Concat({G(1, "g"), U("u")}), stranger);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(Network_GetLastDelivered(5), 0u);
}

TEST_F(DeliveryTest, AcknowledgementCountsOnlyFromTheDestination) {
    const uint8_t msg[] = {'m'};
    Network_AddPacketToQueue(5, 0, msg, 1);
    Network_HandleSendQueues();
    Bytes sent;
    ASSERT_TRUE(peer_.Receive(&sent, 1000));
    RawPeer other;
    // The acknowledgement names host 5 but comes from a different address, so it confirms nothing.
    Send(Ack(1, 5), other);
    EXPECT_EQ(Network_NumberOfGuaranteedBufferedForHost(5), 1);
    Send(Ack(2, 5), peer_);  // a number no longer (or never) queued
    EXPECT_EQ(Network_NumberOfGuaranteedBufferedForHost(5), 1);
    // The same acknowledgement from the destination's own address removes the packet.
    Send(Ack(1, 5), peer_);
    EXPECT_EQ(Network_NumberOfGuaranteedBufferedForHost(5), 0);
}

TEST_F(DeliveryTest, DepartedDestinationLosesItsQueuedPackets) {
    const uint8_t msg[] = {'m'};
    Network_AddPacketToQueue(5, 0, msg, 1);
    // The host leaves before any pass, so the pass deletes the guaranteed message and logs it
    // instead of sending.
    Network_RemoveIDItemFromID(5);
    Network_HandleSendQueues();
    EXPECT_TRUE(HasLogLine("Network_HandleSendQueues: No socket found for [5], deleting guaranteed message\n"));
    EXPECT_EQ(Network_NumberOfQueued(), 0);
    Bytes got;
    EXPECT_FALSE(peer_.Receive(&got, 50));
}

TEST_F(DeliveryTest, FreeingQueuesToOneDestinationLogsTheirBytes) {
    const uint8_t msg[] = {'a', 'b', 'c'};
    Network_AddPacketToQueue(5, 0, msg, 3);
    // The two packets to host 5 hold 3 + 2 = 5 bytes, the figure the log line reports.
    Network_AddPacketToQueue(5, 0, msg, 2);
    // The packet to destination 0 is not freed, leaving one queued.
    Network_AddPacketToQueue(0, 0, msg, 1);
    Network_FreeQueuesTo(5);
    EXPECT_TRUE(HasLogLine("Network_FreeQueuesTo. Removed 5 from queue[0] to [5]\n"));
    EXPECT_EQ(Network_NumberOfQueued(), 1);
}

TEST_F(DeliveryTest, LargeGuaranteedMessagesTravelWhole) {
    Bytes payload(8000);
    // i * 7 truncated to a byte, so the payload is not a single repeated value.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
    Network_AddPacketToQueue(5, 0, payload.data(), int32_t(payload.size()));
    Network_HandleSendQueues();
    auto packets = peer_.ReceiveAll(100);
    // The 8000-byte message arrives as a single packet carrying the whole payload.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].payload, payload);
    Send(MakePacket(NETWORKPACKET_TYPE_GUARANTEED, 2, 0, payload), peer_);
    // Sequence 2 arrived first and was parked; sequence 1 releases it, so two copies of the
    // payload are delivered.
    Send(MakePacket(NETWORKPACKET_TYPE_GUARANTEED, 1, 0, payload), peer_);
    ASSERT_EQ(Delivered().size(), 2u);
    EXPECT_EQ(Delivered()[1], std::string(payload.begin(), payload.end()));
}

// The sends the table was asked a resend delay for, and what it answers.
std::vector<int32_t> g_delayAsked;
// The delay AskedDelay answers for any packet.
int32_t g_delayAnswer = 0;
// Records the send count it was asked about and answers the fixed delay whatever the destination.
int32_t AskedDelay(int32_t sends, int32_t /*destination*/) {
    g_delayAsked.push_back(sends);
    return g_delayAnswer;
}

// The session's table with its resend delay answered by AskedDelay.
void InstallAskingTable(int32_t answer) {
    // Static, so the address handed to Network_SetSessionTable stays valid after this returns.
    static NetworkSessionTable table;
    // Copies the current table so only the resend delay differs.
    table = *Network_GetSessionTable();
    table.pfGetResendDelay = AskedDelay;
    g_delayAsked.clear();
    g_delayAnswer = answer;
    Network_SetSessionTable(&table);
}

// Moves the delivery tests' clock just past the given time.
void WaitMilliseconds(int32_t ms) { g_deliveryNow += ms + 1; }

// A packet is resent once it is older than the table's delay; the table is
// asked only about packets older than the least delay declared for it, and a
// table installed afresh has none declared.
TEST_F(DeliveryTest, ResendsAskTheTableOnlyPastTheLeastDelay) {
    // An answer of 0 makes any packet older than 0 ms due for a resend.
    InstallAskingTable(0);
    // A table installed afresh declares no least delay, read back as -1.
    EXPECT_EQ(Network_GetLeastResendDelay(), -1);
    const uint8_t msg[] = {'r'};
    Network_AddPacketToQueue(5, 0, msg, 1);
    Network_HandleSendQueues();
    EXPECT_TRUE(g_delayAsked.empty());  // a first send asks nothing
    // The clock moves 3 ms, past the answer of 0, so the next pass asks about a packet sent once
    // and resends it.
    WaitMilliseconds(2);
    Network_HandleSendQueues();
    EXPECT_EQ(g_delayAsked, (std::vector<int32_t>{1}));
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_RESEND], 1);

    // From now on only packets older than 40 ms are put to the table.
    Network_SetLeastResendDelay(40);
    g_delayAsked.clear();
    // Right after the resend the packet is 0 ms old, so nothing is asked.
    Network_HandleSendQueues();
    // The packet is now 21 ms old, below the least delay of 40, so it is neither asked about nor
    // resent.
    WaitMilliseconds(20);
    Network_HandleSendQueues();
    EXPECT_TRUE(g_delayAsked.empty());
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_RESEND], 1);
    // Another 26 ms makes the packet 47 ms old, past 40, so the table is asked about a packet sent
    // twice and it is resent.
    WaitMilliseconds(25);
    Network_HandleSendQueues();
    EXPECT_EQ(g_delayAsked, (std::vector<int32_t>{2}));
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_RESEND], 2);
    // The first send plus two resends.
    EXPECT_EQ(int32_t(peer_.ReceiveAll(50).size()), 3);

    // The session's own table declares its least, and the neutral one its own.
    NetManager_LinkTransport();
    EXPECT_EQ(Network_GetLeastResendDelay(), NETMANAGER_LEAST_RESEND_DELAY);
    // With no table the neutral one is used, declaring 1000.
    Network_SetSessionTable(nullptr);
    EXPECT_EQ(Network_GetLeastResendDelay(), 1000);
    // Puts the session's table back for the tests that follow.
    NetManager_LinkTransport();
}

// Packets queued between passes go out in order, and a resend that falls due
// goes out in its place in the queue, before what was queued behind it.
TEST_F(DeliveryTest, NewPacketsAndDueResendsGoOutInQueueOrder) {
    // Any packet put to the table is due once older than 100 ms, and none is asked about before
    // that age.
    InstallAskingTable(100);
    Network_SetLeastResendDelay(100);
    const auto queue = [](char c) {
        const uint8_t msg[] = {uint8_t(c)};
        Network_AddPacketToQueue(5, 0, msg, 1);
    };
    queue('a');
    // "a" goes out as ID 1 at the starting time.
    Network_HandleSendQueues();
    WaitMilliseconds(50);
    queue('b');
    // "b" goes out as ID 2; "a" is only 51 ms old, so it is not due.
    Network_HandleSendQueues();
    // "x" takes ID 3 but has not been sent yet.
    queue('x');  // confirmed before it was ever sent: never sent
    // Acknowledging 3 before any pass removes "x", so it never reaches the wire.
    Network_HandleAck(Ack(3, 5).data(), &peer_.NetAddress());
    // Now "a" is 112 ms old and "b" 61 ms.
    WaitMilliseconds(60);
    queue('c');
    // "a", past 100 ms, is resent in its queue place ahead of "c", which goes out as ID 4.
    Network_HandleSendQueues();
    EXPECT_EQ(g_delayAsked, (std::vector<int32_t>{1}));  // b is younger than the least delay
    std::string order;
    for (const PeerPacket& p : peer_.ReceiveAll(50))
        order += std::string(p.payload.begin(), p.payload.end()) + std::to_string(p.nPacketID);
    EXPECT_EQ(order, "a1b2a1c4");
    EXPECT_EQ(Network_tCounters.anSendClass[NETWORK_SEND_RESEND], 1);
    // A host leaving makes the next pass look at every packet again.
    g_delayAsked.clear();
    // Removing host 5 makes this pass drop every packet queued to it.
    Network_RemoveIDItemFromID(5);
    Network_HandleSendQueues();
    EXPECT_EQ(Network_NumberOfQueued(), 0);
    // Puts the session's table back for the tests that follow.
    NetManager_LinkTransport();
}

// A packet queued while a pass runs (here by an observer of its log lines)
// goes out with the next pass.
void QueueOnDeletion(const char* line) {
    // Keeps recording the line as the plain capture does.
    CaptureLogLine(line);
    // The pass logs dropping the packet for host 7, and this observer then queues a packet to host
    // 5 from inside that pass.
    if (std::strstr(line, "No socket found for [7]")) {
        const uint8_t msg[] = {'r'};
        Network_AddPacketToQueue(5, 0, msg, 1);
    }
}

TEST_F(DeliveryTest, APacketQueuedDuringAPassGoesOutWithTheNext) {
    const uint8_t msg[] = {'p'};
    Network_AddPacketToQueue(5, 0, msg, 1);
    // "p" is sent and waits for its acknowledgement.
    Network_HandleSendQueues();
    NetManager_SetLogObserver(QueueOnDeletion);
    Network_AddPacketToQueue(7, 0, msg, 1);  // no such host: dropped, logged
    // The pass drops the packet for 7; "r" is queued during it but is not sent by it.
    Network_HandleSendQueues();
    NetManager_SetLogObserver(CaptureLogLine);
    // "p" still waits for its acknowledgement, and "r" has been added.
    EXPECT_EQ(Network_NumberOfGuaranteedBufferedForHost(5), 2);
    // This pass sends "r"; the clock has not moved, so "p" is not resent.
    Network_HandleSendQueues();
    std::string sent;
    for (const PeerPacket& p : peer_.ReceiveAll(50)) sent += std::string(p.payload.begin(), p.payload.end());
    EXPECT_EQ(sent, "pr");
}

// What waits for an acknowledgement is counted per destination as packets are
// queued, confirmed and dropped.
TEST_F(DeliveryTest, QueuedPacketsAreCountedPerDestination) {
    RawPeer other;
    Network_AddIDItem(6, &other.NetAddress());
    const uint8_t msg[] = {'q'};
    for (int32_t i = 0; i < 3; ++i) Network_AddPacketToQueue(5, 0, msg, 1);
    Network_AddPacketToQueue(6, 0, msg, 1);
    // Destinations -1 and NETWORK_MAX_IDS are out of range; none is counted, and by the end
    // neither packet remains queued.
    Network_AddPacketToQueue(-1, 0, msg, 1);
    Network_AddPacketToQueue(NETWORK_MAX_IDS, 0, msg, 1);
    Network_HandleSendQueues();
    const auto counts = [] {
        return std::vector<int32_t>{Network_NumberOfGuaranteedBufferedForHost(5),
                                    Network_NumberOfGuaranteedBufferedForHost(6),
                                    Network_NumberOfGuaranteedBufferedForHost(-1),
                                    Network_NumberOfGuaranteedBufferedForHost(NETWORK_MAX_IDS)};
    };
    EXPECT_EQ(counts(), (std::vector<int32_t>{3, 1, 0, 0}));
    // Host 5's three packets took IDs 1 to 3; acknowledging 2 leaves two.
    Send(Ack(2, 5), peer_);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 0, 0}));
    Network_RemoveIDItemFromID(6);
    // Host 6 is gone, so this pass deletes its packet.
    Network_HandleSendQueues();
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 0, 0, 0}));
    // Frees host 5's remaining two, leaving nothing queued anywhere.
    Network_FreeQueuesTo(5);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Network_NumberOfQueued(), 0);
}

// Packets parked behind a gap wait through datagrams that change nothing, and
// still go out, or are dropped, as soon as something does.
TEST_F(DeliveryTest, ParkedPacketsWaitThroughUnrelatedTrafficAndFollowTheNextChange) {
    RawPeer other;
    Network_AddIDItem(6, &other.NetAddress());
    // Host 5 expects 1, so 2 is parked.
    Send(G(2, "a2"), peer_);
    // Host 6 also expects 1, so 3 is parked.
    Send(G(3, "b3"), other);
    // Unreliable packets skip the ordering and are delivered at once.
    for (int32_t i = 0; i < 3; ++i) Send(U("u"), peer_);
    // An acknowledgement for a number never queued changes nothing.
    Send(Ack(9, 5), other);
    EXPECT_EQ(Network_NumberOfParked(), 2);
    // Sequence 1 fills host 5's gap, releasing the parked 2; host 6's packet stays parked.
    Send(G(1, "a1"), peer_);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"u", "u", "u", "a1", "a2"}));
    EXPECT_EQ(Network_NumberOfWaitingFromHost(6), 1);
    // The host leaves without a datagram of its own: the next datagram drops its packet.
    Network_RemoveIDItemFromID(6);
    // This unrelated datagram is what drops the packet of the host that left.
    Send(U("v"), peer_);
    EXPECT_EQ(Network_NumberOfParked(), 0);
    char text[32];
    // Formats the address the same way the log line does.
    Network_PrintSocket(text, sizeof text, &other.NetAddress());
    EXPECT_TRUE(HasLogLine("Removed inbound guaranteed message from unknown source[" + std::string(text) + "]\n"));
}

// ---- Hand-off, loss and the local address ----

std::vector<std::string> g_handedOff;
void CaptureHandOff(char* text, int32_t length, const NetworkAddress* /*from*/) {
    // The handler's text must be NUL-terminated right at the given length.
    EXPECT_EQ(text[length], '\0');
    g_handedOff.emplace_back(text);
}

TEST_F(TransportTest, MarkedDatagramsReachTheirHandlerAndAreStillScanned) {
    StartServer();
    RawPeer peer;
    Network_AddIDItem(2, &peer.NetAddress());
    g_handedOff.clear();
    // Datagrams starting with a backslash or a semicolon go to the external handler, and those
    // starting with a slash go to the console handler.
    Network_SetExternalReceiveHandler('\\', ';', CaptureHandOff);
    Network_SetConsoleReceiveHandler('/', CaptureHandOff);
    peer.SendTo(ServerAddress(), FromText("\\status\\"));
    peer.SendTo(ServerAddress(), FromText(";basic"));
    // The console-marked datagram also holds a packet: it is handed off and still scanned, so
    // "unreliable" is delivered.
    peer.SendTo(ServerAddress(), Concat({FromText("/"), U("unreliable")}));
    // Carries no marker, so it is not handed off.
    peer.SendTo(ServerAddress(), FromText("plain"));
    ASSERT_EQ(Serve(4), 4);
    ASSERT_EQ(g_handedOff.size(), 3u);
    EXPECT_EQ(g_handedOff[0], "\\status\\");
    EXPECT_EQ(g_handedOff[1], ";basic");
    // Only the marker is checked, since the rest of this text is packet bytes.
    EXPECT_EQ(g_handedOff[2].substr(0, 1), "/");
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"unreliable"}));
    // Clears both handlers so later tests get no hand-offs.
    Network_SetExternalReceiveHandler(0, 0, nullptr);
    Network_SetConsoleReceiveHandler(0, nullptr);
}

TEST_F(TransportTest, SimulatedLossNeverDropsWhatGoesToTheLocalAddress) {
    StartServer();
    RawPeer peer;
    Network_AddIDItem(4, &peer.NetAddress());
    // With this setting the packet to host 4 is dropped, while the one to destination 0 is not.
    ServerConfig_tServerConfig.nPacketLoss = 1000;
    const uint8_t msg[] = {'s', 'e', 'l', 'f'};
    // Destination 0 is the server's own local address, which the loss never applies to.
    Network_AddPacketToQueue(0, 1, msg, 4);
    Network_AddPacketToQueue(4, 1, msg, 4);
    // Serving one datagram picks up the packet the server sent itself.
    EXPECT_EQ(Serve(1), 1);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"self"}));
    Bytes got;
    EXPECT_FALSE(peer.Receive(&got, 50));
    EXPECT_EQ(Network_tCounters.nLost, 1);
    EXPECT_EQ(Network_tCounters.nSendOK, 2);  // a lost packet counts as sent
}

TEST_F(TransportTest, PartialLossFollowsTheFixedSeed) {
    StartServer();
    RawPeer peer;
    Network_AddIDItem(4, &peer.NetAddress());
    ServerConfig_tServerConfig.nPacketLoss = 300;
    const uint8_t msg[] = {'x'};
    // Unreliable, so each of the 200 goes straight out with the loss applied.
    for (int32_t i = 0; i < 200; ++i) Network_AddPacketToQueue(4, 1, msg, 1);
    int32_t lost = Network_tCounters.nLost;
    // The bounds hold for the fixed seed's sequence of drops.
    EXPECT_GT(lost, 30);
    EXPECT_LT(lost, 90);
    // Every packet that was not counted lost reaches the peer.
    EXPECT_EQ(int32_t(peer.ReceiveAll(50).size()), 200 - lost);
}

// With no socket, or one closed under its number, a send reads as not
// writable and a read finds nothing waiting, as a test of the socket did.
TEST_F(TransportTest, ClosedSocketsSendNothingAndHaveNothingToRead) {
    StartServer();
    // Creates a socket and closes it at once, leaving a number that no longer refers to an open
    // socket.
    const int32_t closed = Network_CreateUDPSocket();
    ASSERT_GE(closed, 0);
    Network_CloseSocket(closed);
    std::vector<uint8_t> buffer(NETWORK_BUFFER_SIZE);
    NetworkAddress from;
    // A closed socket, an invalid number and an open socket with nothing waiting all read as -2.
    EXPECT_EQ(Network_Receive(closed, buffer.data(), &from), -2);
    EXPECT_EQ(Network_Receive(-1, buffer.data(), &from), -2);
    EXPECT_EQ(Network_Receive(Network_GetGlobalUDPSocket(), buffer.data(), &from), -2);  // open, nothing sent

    // With the global socket closed, a send has nothing to write to.
    Network_CloseGlobalUDPSocket();
    const NetworkAddress to = ToNetwork(Loopback(nPort_));
    const uint8_t data[4] = {1, 2, 3, 4};
    const int32_t errors = Network_tCounters.nSendError;
    // The send reports 3 and is counted as an error.
    EXPECT_EQ(Network_Send(data, 4, &to, sizeof to), 3);
    EXPECT_EQ(Network_tCounters.nSendError, errors + 1);
    int32_t index = 0, size = 0;
    const NetworkStatRecord* ring = Network_GetSendStats(&index, &size);
    // The index points past the newest record, so the newest is one back, wrapping; for example
    // index 0 with size 200 gives 199.
    const NetworkStatRecord& last = ring[(index + size - 1) % size];
    // The failed send is logged with kind 3, no error code and no bytes.
    EXPECT_EQ(last.nKind, 3);
    EXPECT_EQ(last.nError, 0);
    EXPECT_EQ(last.nBytes, 0);
}

// ---- Traffic figures ----

TEST_F(TransportTest, SendErrorShareIsTestedAgainstTheThreshold) {
    Network_ClearNetworkStats();
    // With no sends at all, neither test reports anything.
    EXPECT_EQ(Network_IsManySendErrors(20, 15.0f), 0);
    EXPECT_EQ(Network_IsNoSendErrors(1), 0);
    const struct {
        int32_t nErrors;
        int32_t nExpected;
        const char* line;
    } rows[] = {
        {3, 1, "Network: Error send percent: 15.0\n"},
        {2, 0, "Network: Error send percent: 10.0\n"},
    };
    for (const auto& r : rows) {
        LogLines().clear();
        // Every row totals 20 sends.
        Network_tCounters.nSendOK = 20 - r.nErrors;
        Network_tCounters.nSendError = r.nErrors;
        // 3 of 20 is 15.0 percent, which meets the 15.0 threshold and returns 1; 2 of 20 is 10.0
        // percent and returns 0, yet the percentage is still logged.
        EXPECT_EQ(Network_IsManySendErrors(20, 15.0f), r.nExpected);
        EXPECT_EQ(LogLines(), (std::vector<std::string>{r.line}));
        // Any error at all means it is not "no send errors".
        EXPECT_EQ(Network_IsNoSendErrors(20), 0);
    }
    Network_tCounters.nSendError = 0;
    Network_tCounters.nSendOK = 20;
    LogLines().clear();
    // With no errors the check fails quietly, logging nothing.
    EXPECT_EQ(Network_IsManySendErrors(20, 15.0f), 0);
    EXPECT_TRUE(LogLines().empty());
    // Twenty sends without an error counts as no send errors.
    EXPECT_EQ(Network_IsNoSendErrors(20), 1);
}

TEST_F(TransportTest, RatesCountOnlyTheWindowAndRaiseTheMaxima) {
    int32_t index, size;
    NetworkStatRecord* ring = Network_GetSendStats(&index, &size);
    // The send statistics ring holds 200 records.
    ASSERT_EQ(size, 200);
    // The windows are read against the clock at the call: a try the machine
    // held up for more than a few milliseconds is made again.
    float rate = 0.0f;
    for (int32_t attempt = 0; attempt < 50; ++attempt) {
        Network_ClearNetworkStats();
        // This fixture uses the real clock, so the records are placed relative to the time at this
        // call.
        const int32_t now = Timer_Read();
        // Large records at 5000 ms old, far outside the window, so any that were counted would
        // show in the rate.
        for (int32_t i = 0; i < size; ++i) ring[i] = {now - 5000, 100000, 0, 0};  // all outside the window
        ring[0] = {now - 300, 1024, 0, 0};
        ring[1] = {now - 5, 2048, 0, 0};
        // Both recent records lie inside the 500 ms window: 1024 + 2048 = 3072 bytes is 3 kB over
        // 0.5 s, or 6 kB/s.
        rate = Network_GetSendkBps(500);
        // A try that took 20 ms or more may have shifted which records fall in the window, so it
        // is made again.
        if (Timer_Read() - now < 20) break;
    }
    EXPECT_FLOAT_EQ(rate, (3072.0f / 1024.0f) / 0.5f);
    // Only the 2048-byte record, 5 ms old, lies within 50 ms and within 100 ms; the 1024 one, 300
    // ms old, lies outside both.
    EXPECT_EQ(Network_tCounters.nMaxSend50, 2048);
    EXPECT_EQ(Network_tCounters.nMaxSend100, 2048);
    Network_ClearNetworkStats();
    // Clearing the statistics also resets the maxima.
    EXPECT_EQ(Network_tCounters.nMaxSend50, 0);
}

std::string g_printed;
void CapturePrint(const char* text) { g_printed += text; }

TEST_F(TransportTest, StatisticsPrintOut) {
    // Starts from zeroed counters so only the values set here print.
    Network_tCounters = NetworkCounters{};
    Network_tCounters.nSendOK = 10;
    Network_tCounters.nSendError = 2;
    Network_tCounters.anSendClass[0] = 4;
    Network_tCounters.anSendClass[1] = 3;
    Network_tCounters.anSendClass[2] = 2;
    Network_tCounters.anSendClass[3] = 1;
    Network_tCounters.nMaxSend50 = 50;
    Network_tCounters.nMaxSend100 = 100;
    Network_tCounters.nMaxReceive50 = 5;
    Network_tCounters.nMaxReceive100 = 10;
    g_printed.clear();
    // "all" is ok plus err, 10 + 2 = 12, and the four send classes print in index order as new,
    // re, ack and ext.
    Network_PrintNetworkStats(CapturePrint);
    EXPECT_EQ(g_printed,
              "\nout [all 12][new 4][re 3][ack 2][ext 1][ok 10][err 2]\n"
              "out [max50 50][max100 100]  in [max50 5][max100 10]\n");
}

}  // namespace
}  // namespace vaq2test
