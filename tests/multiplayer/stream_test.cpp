// The server's update stream: bit packing, send intervals, priorities, the
// per-receiver decision, HNUP and ZNUP on the wire and back.
#include <cstring>
#include <random>

#include "foundation/timer.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/packman.h"
#include "multiplayer/server.h"
#include "multiplayer/serverstream.h"
#include "stream_fixture.h"
#include "common/units.h"
#include "common/still_clock.h"

namespace {

// One send caught by the stream send hook, with a copy of the bytes so that later reuse of the
// sender's buffer cannot change what a test inspects.
struct SentMessage {
    int32_t nDestination;
    int32_t nSender;
    int32_t nUnreliable;
    std::vector<uint8_t> acBytes;
};

// The list is a function-local static because the hook is a plain function that cannot reach a
// fixture. Each test clears it before it starts capturing.
std::vector<SentMessage>& Sent() {
    static std::vector<SentMessage> sent;
    return sent;
}

// Records the call and returns 1 to the stream, the only value this hook ever gives back.
int32_t KeepSent(int32_t destination, int32_t sender, int32_t unreliable, const void* message, int32_t size) {
    const auto* p = static_cast<const uint8_t*>(message);
    Sent().push_back({destination, sender, unreliable, std::vector<uint8_t>(p, p + size)});
    return 1;
}

// Reads the first four bytes as a little-endian message code. Byte 3 is widened to unsigned before
// the shift by 24, so a high byte cannot shift into the sign bit of an int.
int32_t Code(const std::vector<uint8_t>& m) {
    return static_cast<int32_t>(m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24));
}


// PackMan_GetBits gives the bits needed to hold n, with 0 still taking 1 bit. In every listed case
// GetBitsFast is one less, for example 16383 → 14 and 13, and 16384 → 15 and 14.
TEST(PackManTest, BitWidths) {
    const struct {
        uint32_t n;
        int32_t nBits, nFast;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 2, 1}, {4, 3, 2}, {10000, 14, 13}, {16383, 14, 13},
                 {16384, 15, 14}, {0x7FFFFFFFu, 31, 30}, {0xFFFFFFFFu, 32, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(PackMan_GetBits(c.n), c.nBits) << c.n;
        EXPECT_EQ(PackMan_GetBitsFast(c.n), c.nFast) << c.n;
    }
}

// The fixed seed makes each run repeat the same fields. Every round packs fields 1 to 32 bits wide
// until at least 3000 bits are written.
TEST(PackManTest, RandomFieldsRoundTripInTheWordLayout) {
    std::mt19937 random(38);
    for (int round = 0; round < 200; ++round) {
        uint8_t buffer[512];
        std::memset(buffer, round & 1 ? 0xFF : 0x00, sizeof buffer);  // stale bytes must not show through
        std::vector<std::pair<uint32_t, int32_t>> fields;
        PackMan packer;
        PackMan_Reset(&packer, buffer, sizeof buffer);
        int32_t bits = 0;
        while (bits < 3000) {
            const int32_t width = 1 + static_cast<int32_t>(random() % 32);
            // A width of 32 needs the full mask because shifting 1u by 32 is undefined.
            const uint32_t value = static_cast<uint32_t>(random()) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
            fields.emplace_back(value, width);
            PackMan_Pack(&packer, value, width);
            bits += width;
        }
        // The length is the packed bits rounded up to whole bytes, so 3001 bits gives 376.
        EXPECT_EQ(PackMan_Length(&packer), (bits + 7) / 8);
        // Reading only the written bytes gives every field back.
        PackMan reader;
        PackMan_Reset(&reader, buffer, PackMan_Length(&packer));
        for (const auto& [value, width] : fields) ASSERT_EQ(PackMan_Unpack(&reader, width), value);
        // The stream is that of little-endian words filled from bit 0.
        uint64_t expected = 0;
        int32_t shift = 0;
        // The expected value is built by placing fields from bit 0 upward, stopping before the
        // first field that would go past bit 64. Example: a 5-bit 0x13 followed by a 3-bit 0x2
        // gives byte 0 = 0x13 | 0x2 << 5 = 0x53.
        for (size_t i = 0; i < fields.size() && shift + fields[i].second <= 64; ++i) {
            expected |= static_cast<uint64_t>(fields[i].first) << shift;
            shift += fields[i].second;
        }
        uint64_t actual = 0;
        for (int b = 0; b < 8; ++b) actual |= static_cast<uint64_t>(buffer[b]) << (8 * b);
        // A shift of 64 uses an all-ones mask, since 1ull << 64 is undefined.
        const uint64_t mask = shift == 64 ? ~0ull : (1ull << shift) - 1;
        ASSERT_EQ(actual & mask, expected);
    }
}

TEST(PackManTest, StaysInsideItsBuffer) {
    uint8_t buffer[4] = {0, 0, 0, 0};
    uint8_t guard[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    PackMan packer;
    // The packer gets only 3 of the 4 bytes. The 20-bit field fits in them, but the following 5
    // bits would need byte 3, so they are dropped. Length still counts the 25 bits packed, which
    // gives 4 bytes.
    PackMan_Reset(&packer, buffer, 3);
    PackMan_Pack(&packer, 0xABCDE, 20);
    PackMan_Pack(&packer, 0x1F, 5);  // would reach byte 3: not written
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(PackMan_Length(&packer), 4);
    PackMan_Reset(&packer, buffer, 3);
    EXPECT_EQ(PackMan_Unpack(&packer, 20), 0xABCDEu);
    // Reading past the 3 bytes returns zeros, and so do the widths 0 and 33. After PackMan_Clear a
    // read also returns 0.
    EXPECT_EQ(PackMan_Unpack(&packer, 8), 0u);  // bits past the end read as 0
    EXPECT_EQ(PackMan_Unpack(&packer, 0), 0u);
    EXPECT_EQ(PackMan_Unpack(&packer, 33), 0u);
    PackMan_Clear(&packer);
    EXPECT_EQ(PackMan_Unpack(&packer, 8), 0u);
    EXPECT_EQ(guard[0], 0xAB);
}

// Bandwidth 0 has its own row. Above that the rows step at band edges, for example 101..150 gives
// 110/900/200. The force value drops from 200 to 100 at 300, while the high delay has already been
// 70 since 299.
TEST(StreamIntervalTest, TablesByBandwidth) {
    const struct {
        int32_t nBandwidth, nHigh, nLow, nForce;
    } cases[] = {{0, 30, 450, 3},     {1, 150, 1000, 400},  {100, 150, 1000, 400}, {101, 110, 900, 200},
                 {150, 110, 900, 200}, {151, 90, 900, 200}, {200, 90, 900, 200},  {201, 80, 800, 200},
                 {250, 80, 800, 200},  {299, 70, 800, 200}, {300, 70, 800, 100},  {350, 60, 700, 100},
                 {400, 50, 700, 100},  {401, 45, 600, 100}, {450, 45, 600, 100},  {499, 40, 600, 100},
                 {500, 30, 550, 50},   {1000, 30, 550, 50}};
    for (const auto& c : cases) {
        NetworkClient client{};
        client.tStats.nBandwidth = c.nBandwidth;
        EXPECT_EQ(Client_GetHighDelay(&client), c.nHigh) << c.nBandwidth;
        EXPECT_EQ(Client_GetLowDelay(&client), c.nLow) << c.nBandwidth;
        EXPECT_EQ(Client_GetDeltaSpeedForceUpdate(&client), c.nForce) << c.nBandwidth;
    }
}

// The cases fit this rule: the choke share must be strictly above the percent (5 of 10 gives 1 at
// 49 and 0 at 50), and the total passes must reach the minimum (5 + 4 = 9 is below 10). No passes
// at all gives 0.
TEST(StreamChokeTest, ChokeCounts) {
    NetworkServer server{};
    const struct {
        int32_t nChoke, nNonChoke, nPercent, nMinimum, nExpected;
    } cases[] = {{0, 0, 10, 0, 0}, {5, 5, 49, 10, 1}, {5, 5, 50, 10, 0}, {5, 4, 10, 10, 0}, {1, 99, 0, 1, 1}};
    for (const auto& c : cases) {
        server.nChokeCount = c.nChoke;
        server.nNonChokeCount = c.nNonChoke;
        EXPECT_EQ(Server_IsMoreChokeThan(&server, c.nPercent, c.nMinimum), c.nExpected) << c.nChoke << "/" << c.nNonChoke;
    }
    Server_ClearChokeStats(&server);
    EXPECT_EQ(server.nChokeCount + server.nNonChokeCount, 0);
}

// Records get ids counting from 1, velocity 10 + index and gamma 1000 × index. Each record
// therefore differs in the fields that the round trip compares.
ServerGatheredMessage Gathered(const std::vector<Int32x3>& positions) {
    ServerGatheredMessage m{};
    for (const Int32x3& p : positions) {
        ClientUpdate& r = m.atRecords[m.nCount];
        r.nNetworkID = static_cast<uint8_t>(m.nCount + 1);
        r.tPosition = p;
        r.anVelocity[0] = static_cast<uint8_t>(10 + m.nCount);
        r.nGamma = static_cast<uint16_t>(1000 * m.nCount);
        r.nState = 255;
        r.bFlags = HUMAN_UPDATE_FLAG_IN_PLAY;
        ++m.nCount;
    }
    return m;
}

TEST(StreamMessageTest, OneRecordIsA48ByteUpdate) {
    const ServerGatheredMessage m = Gathered({{100, -200, 300}});
    uint8_t out[SERVER_HNUP_MAX_SIZE];
    const int32_t length = Server_BuildUpdate(&m, 0x01020304, out, sizeof out);
    ASSERT_EQ(length, 48);
    // The header is the code, the stamp in little-endian order (0x01020304 becomes 04 03 02 01)
    // and a count of 1 in bytes 8..11.
    const uint8_t header[12] = {'P', 'U', 'N', 'H', 4, 3, 2, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, header, sizeof header), 0);
    ClientUpdate records[4];
    int32_t stamp = 0;
    ASSERT_EQ(Client_ReadUpdateMessage(out, length, records, 4, &stamp), 1);
    EXPECT_EQ(stamp, 0x01020304);
    EXPECT_EQ(records[0].tPosition.y, -200);
    EXPECT_EQ(Client_ReadUpdateMessage(out, 43, records, 4, &stamp), -1);  // record cut short
    out[8] = 0x80;  // count -128
    EXPECT_EQ(Client_ReadUpdateMessage(out, length, records, 4, &stamp), -1);
    // A 47-byte buffer cannot hold the 48-byte message, so the builder returns 0.
    EXPECT_EQ(Server_BuildUpdate(&m, 0, out, 47), 0);
}

TEST(StreamMessageTest, PackedMessageLayoutAndReading) {
    // Ten players within 100 m: ranges under 2^14 cm, 14 bits an axis.
    std::vector<Int32x3> positions;
    for (int i = 0; i < 10; ++i)
        positions.push_back({-500000 + 1111 * i, 70000 - 999 * i, 1200 + (i % 3) * 1500});
    // The last position lies 9999 from the minimum on each axis. That is still under 2^14, so 14
    // bits per axis hold every offset.
    positions[9] = {-500000 + 9999, 70000 - 9999, 1200 + 9999};
    const ServerGatheredMessage m = Gathered(positions);
    Int32x3 lo{}, hi{};
    Server_GetMinMax(&m, &lo, &hi);
    EXPECT_EQ(lo.x, -500000);
    EXPECT_EQ(hi.y, 70000);
    uint8_t out[SERVER_ZNUP_MAX_SIZE];
    const int32_t length = Server_BuildOffsetMessage(&m, &lo, 14, 14, 14, 77, out, sizeof out);
    // The length splits as 28 + 10 × 14 + 53. Byte 8 holds the count, bytes 9..11 hold the x, y
    // and z widths, and entries begin at byte 24, 14 bytes apart.
    ASSERT_EQ(length, 28 + 140 + 53);
    EXPECT_EQ(Code(std::vector<uint8_t>(out, out + 4)), GAME_MESSAGE_ZNUP);
    EXPECT_EQ(out[8], 10);
    EXPECT_EQ(out[9], 14);
    EXPECT_EQ(out[10], 14);
    EXPECT_EQ(out[11], 14);
    EXPECT_EQ(out[24], 1);  // the first entry's id
    EXPECT_EQ(out[24 + 14], 2);

    ClientUpdate records[SERVER_RECEIVED_MAX];
    int32_t stamp = 0;
    ASSERT_EQ(Client_ReadZUpdateMessage(out, length, records, SERVER_RECEIVED_MAX, &stamp), 10);
    EXPECT_EQ(stamp, 77);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(records[i].tPosition.x, positions[i].x) << i;
        EXPECT_EQ(records[i].tPosition.y, positions[i].y) << i;
        EXPECT_EQ(records[i].tPosition.z, positions[i].z) << i;
        EXPECT_EQ(records[i].nNetworkID, m.atRecords[i].nNetworkID);
        EXPECT_EQ(records[i].anVelocity[0], m.atRecords[i].anVelocity[0]);
        EXPECT_EQ(records[i].nGamma, m.atRecords[i].nGamma);
    }

    // Malformed copies are dropped: widths outside 1..32, counts below 1,
    // packed bytes past the end.
    const struct {
        int32_t nOffset;
        uint8_t nValue;
        int32_t nSize;
    } bad[] = {{9, 0, length}, {10, 33, length}, {11, 0xFF, length}, {8, 0, length},
               {8, 0x90, length}, {8, 11, length}, {9, 14, length - 1}, {9, 14, 27}};
    for (const auto& b : bad) {
        uint8_t copy[SERVER_ZNUP_MAX_SIZE];
        std::memcpy(copy, out, sizeof copy);
        copy[b.nOffset] = b.nValue;
        EXPECT_EQ(Client_ReadZUpdateMessage(copy, b.nSize, records, SERVER_RECEIVED_MAX, &stamp), -1)
            << b.nOffset << "=" << int(b.nValue) << " size " << b.nSize;
    }
}

// All ranges are 0, so each axis gets a 1-bit width. Three entries × 3 bits = 9 bits fill 2 packed
// bytes, which gives 28 + 42 + 2 = 72. Bytes 70 and 71 are those packed zeros.
TEST(StreamMessageTest, IdenticalPositionsPackToOneBitEach) {
    const ServerGatheredMessage m = Gathered({{5, 6, 7}, {5, 6, 7}, {5, 6, 7}});
    Server_SetStreamSendHook(KeepSent);
    Sent().clear();
    Server_ConsiderCompressAndSendMessage(&m, 4);
    Server_SetStreamSendHook(nullptr);
    ASSERT_EQ(Sent().size(), 1u);
    const std::vector<uint8_t>& z = Sent()[0].acBytes;
    ASSERT_EQ(z.size(), 28u + 42u + 2u);  // 9 bits
    EXPECT_EQ(Sent()[0].nDestination, 4);
    EXPECT_EQ(Sent()[0].nSender, 0);
    EXPECT_NE(Sent()[0].nUnreliable, 0);
    EXPECT_EQ(z[9], 1);
    EXPECT_EQ(z[10], 1);
    EXPECT_EQ(z[11], 1);
    EXPECT_EQ(z[70], 0);
    EXPECT_EQ(z[71], 0);
    // Opposite ends of the coordinate range still pack.
    const ServerGatheredMessage wide = Gathered({{INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}});
    Int32x3 lo{}, hi{};
    Server_GetMinMax(&wide, &lo, &hi);
    uint8_t out[SERVER_ZNUP_MAX_SIZE];
    const int32_t length = Server_BuildOffsetMessage(&wide, &lo, 32, 1, 1, 0, out, sizeof out);
    ClientUpdate records[2];
    int32_t stamp = 0;
    ASSERT_EQ(Client_ReadZUpdateMessage(out, length, records, 2, &stamp), 2);
    EXPECT_EQ(records[0].tPosition.x, INT32_MIN);
    EXPECT_EQ(records[1].tPosition.x, INT32_MAX);
}

// Each test gets a zeroed server and a still clock. Because the clock does not move, an interval
// stamped in one pass is not due again until a test resets it to -1.
class StreamPassTest : public StreamTest {
protected:
    // The millisecond clock stands still: which interval is due is what each
    // test sets, not how long a busy machine took between two passes.
    void SetUp() override {
        StreamTest::SetUp();
        vaq2test::HoldClockStill();
        Sent().clear();
        Server_SetStreamSendHook(KeepSent);
    }
    void TearDown() override {
        Server_SetStreamSendHook(nullptr);
        Timer_SetReadFn(nullptr);
        StreamTest::TearDown();
    }
    // Looking along +y from its position.
    NetworkClient* Player(int32_t id, double x, double y, int32_t bandwidth = 100) {
        return NewRemote(id, Real64x3{x, y, 0.0}, true, bandwidth);
    }
    // Picks out the captured sends addressed to one receiver.
    static std::vector<SentMessage> To(int32_t id) {
        std::vector<SentMessage> out;
        for (const SentMessage& m : Sent())
            if (m.nDestination == id) out.push_back(m);
        return out;
    }
    NetworkServer tServer{};
};

TEST_F(StreamPassTest, ProjectionAndPriority) {
    NetworkClient* r = Player(1, 0, 0);
    NetworkClient* ahead = Player(2, 0, 50 * M);
    NetworkClient* behind = Player(3, 0, -50 * M);
    NetworkClient* near = Player(4, 5 * M, -10 * M);
    NetworkClient* farAhead = Player(5, 0, 150 * M);
    NetworkClient* side = Player(6, 80 * M, 10 * M);  // outside the field of view

    Real32x2 screen{};
    float depth = 0;
    Client_ProjectWorldPos(&screen, &depth, QReference_GetQTask(r->ptHuman), Human_GetPos(QReference_GetQTask(ahead->ptHuman)));
    // The player straight ahead lands at the centre of the screen, (320, 240).
    EXPECT_FLOAT_EQ(depth, 50 * M);
    EXPECT_FLOAT_EQ(screen.x, 320.0f);
    EXPECT_FLOAT_EQ(screen.y, 240.0f);
    const Real64x3 rightUp{10 * M, 50 * M, 10 * M};
    Client_ProjectWorldPos(&screen, &depth, QReference_GetQTask(r->ptHuman), &rightUp);
    // An offset of 10 m at 50 m depth moves the point by 10/50 × 320 = 64, right in x and up in y.
    // Screen y grows downward, which is why y falls to 176.
    EXPECT_FLOAT_EQ(screen.x, 320.0f + 64.0f);  // 10/50 of half the width
    EXPECT_FLOAT_EQ(screen.y, 240.0f - 64.0f);

    const double nearD = SERVER_UPDATE_NEAR, farD = SERVER_UPDATE_FAR;
    // Ahead in view is high priority, and so is behind but near. Behind at 50 m is low. Ahead but
    // past the far distance is low, and so is outside the field of view.
    EXPECT_EQ(Client_GetClientPriority(r, ahead, nearD, farD), 1);
    EXPECT_EQ(Client_GetClientPriority(r, behind, nearD, farD), 0);
    EXPECT_EQ(Client_GetClientPriority(r, near, nearD, farD), 1);  // behind but near
    EXPECT_EQ(Client_GetClientPriority(r, farAhead, nearD, farD), 0);
    EXPECT_EQ(Client_GetClientPriority(r, side, nearD, farD), 0);
    EXPECT_EQ(Client_IsClientVisible(r, side), 0);

    // Zoom shortens the far distance.
    vaq2test::StreamWorld::ViewOf(r)->isZoomMode = 1;
    vaq2test::StreamWorld::ViewOf(r)->vFOV = 2.0f;
    // With zoom on, vFOV 2.0 puts the player 50 m ahead past the far distance, while 1.5 still
    // keeps it in.
    EXPECT_EQ(Client_GetClientPriority(r, ahead, nearD, farD), 0);
    vaq2test::StreamWorld::ViewOf(r)->vFOV = 1.5f;
    EXPECT_EQ(Client_GetClientPriority(r, ahead, nearD, farD), 1);

    // A spectated player is always high; a removed one never, spectated or not.
    r->nSpectateTarget = 5;
    // farAhead has id 5, so setting it as the spectate target makes it high priority despite the
    // distance. Once its body is removed from the world it is low. After the receiver's own body
    // is removed, even the near player is low.
    EXPECT_EQ(Client_GetClientPriority(r, farAhead, nearD, farD), 1);
    World_RemoveDynCubeObj(ptWorld, QReference_GetQTask(farAhead->ptHuman));
    EXPECT_EQ(Client_GetClientPriority(r, farAhead, nearD, farD), 0);
    World_RemoveDynCubeObj(ptWorld, QReference_GetQTask(r->ptHuman));
    EXPECT_EQ(Client_GetClientPriority(r, near, nearD, farD), 0);

    // Global priority: whether anybody rates this machine's player high.
    EXPECT_EQ(Client_GetGlobalPriority(nearD, farD), 0);  // no local record
    near->bFlags |= CLIENT_FLAG_LOCAL;
    // near (id 4) is now the local record. behind stands at y = -50 and looks along +y, so near,
    // at y = -10, is 40 m ahead of it and in view. With behind's body removed, nobody rates the
    // local player high.
    EXPECT_EQ(Client_GetGlobalPriority(nearD, farD), 1);  // in view of the one behind, 40 m off
    World_RemoveDynCubeObj(ptWorld, QReference_GetQTask(behind->ptHuman));
    EXPECT_EQ(Client_GetGlobalPriority(nearD, farD), 0);
}

TEST_F(StreamPassTest, OneVisiblePlayerGetsAnUpdateThenTheIntervalsPace) {
    // Bandwidth 0 gives delays of 30 and 450. The host stands far away, so only the low interval
    // carries it. In the first pass both intervals are due, because neither has been stamped, so
    // one ZNUP carries both players but only the high time gets stamped.
    NetworkClient* r = Player(1, 0, 0, 0);
    Player(2, 0, 50 * M, 0);
    NetworkClient* host = NewClient(0, HumanPlayer_GetQTaskType(), Real64x3{1e6, 1e6, 0});  // no receiver
    HumanPlayer_Get(QReference_GetQTask(host->ptHuman))->isDisplayPlayer = 1;  // in play
    Server_SendToClientChoked(&tServer, r, 0);
    std::vector<SentMessage> got = To(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Code(got[0].acBytes), GAME_MESSAGE_ZNUP);  // both due: everybody in one message
    EXPECT_NE(r->nLastHighRateSend, -1);
    EXPECT_EQ(r->nLastLowRateSend, -1);  // only the high time is stamped
    EXPECT_NE(Client_GetDR(r, 2), nullptr);
    EXPECT_NE(Client_GetDR(r, 0), nullptr);

    // Next pass: the low interval is still due and carries the far host only.
    Sent().clear();
    Server_SendToClientChoked(&tServer, r, 0);
    got = To(1);
    ASSERT_EQ(got.size(), 1u);
    // The low interval is still due because it was not stamped. The 48-byte message carries one
    // record, and byte 12 is its id: the host's 0.
    ASSERT_EQ(got[0].acBytes.size(), 48u);
    EXPECT_EQ(got[0].acBytes[12], 0);
    EXPECT_NE(r->nLastLowRateSend, -1);

    // Neither due: nothing.
    Sent().clear();
    Server_SendToClientChoked(&tServer, r, 0);
    EXPECT_TRUE(Sent().empty());

    // High due only: the visible player alone, as a 48-byte HNUP.
    r->nLastHighRateSend = -1;
    // Resetting the high stamp makes only the high interval due, so the visible player (id 2) goes
    // alone.
    Server_SendToClientChoked(&tServer, r, 0);
    got = To(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].acBytes.size(), 48u);
    EXPECT_EQ(Code(got[0].acBytes), GAME_MESSAGE_HNUP);
    EXPECT_EQ(got[0].acBytes[12], 2);
}

TEST_F(StreamPassTest, HiddenPlayersAreNotStreamed) {
    NetworkClient* r = Player(1, 0, 0);
    NetworkClient* hidden = Player(2, 0, 10 * M);
    // The hidden player is out of play and client 3 has no body, so the receiver has nobody to
    // stream. The high time is still stamped.
    RemoteOf(hidden)->isInPlay = 0;
    NewClient(3);  // no body
    Server_SendToClientChoked(&tServer, r, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(r->nLastHighRateSend, -1);
}

TEST_F(StreamPassTest, ChokedServerReachesClientsAtTheLowInterval) {
    NetworkClient* r = Player(1, 0, 0);
    Player(2, 0, 10 * M);
    Player(3, 0, -300 * M);
    // Only the high interval due: restamped, nothing sent.
    r->nLastLowRateSend = Timer_Read();
    // Choked: with the low time stamped now and the high one unset, only the high interval is due.
    // Nothing is sent, but the high time is restamped.
    Server_SendToClientChoked(&tServer, r, 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(r->nLastHighRateSend, -1);
    // The low interval due: everybody in one message, both times stamped.
    r->nLastLowRateSend = -1;
    r->nLastHighRateSend = -1;
    Server_SendToClientChoked(&tServer, r, 1);
    std::vector<SentMessage> got = To(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Code(got[0].acBytes), GAME_MESSAGE_ZNUP);
    // With both intervals due, the message carries both others, including the one 300 m behind.
    EXPECT_EQ(got[0].acBytes[8], 2);
    EXPECT_NE(r->nLastLowRateSend, -1);
    EXPECT_NE(r->nLastHighRateSend, -1);
    Sent().clear();
    Server_SendToClientChoked(&tServer, r, 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(StreamPassTest, FullPassCountsAndCapsEachMessage) {
    // 34 players in a crowd: each receiver gathers at most 32 of the other 33.
    for (int32_t id = 1; id <= 34; ++id) Player(id, (id % 6) * M, (id / 6) * M);
    Server_SendGameMessageAll(&tServer);
    EXPECT_EQ(tServer.nNonChokeCount, 1);
    EXPECT_EQ(tServer.nChokeCount, 0);
    EXPECT_NE(tServer.nLastSendPass, -1);
    ASSERT_EQ(Sent().size(), 34u);
    for (const SentMessage& m : Sent()) {
        EXPECT_EQ(Code(m.acBytes), GAME_MESSAGE_ZNUP);
        EXPECT_EQ(m.acBytes[8], 32);
    }

    // A receiver's client unpacks its message to the positions sent.
    const std::vector<uint8_t> z = To(1)[0].acBytes;
    ClientUpdate records[SERVER_RECEIVED_MAX];
    int32_t stamp = 0;
    ASSERT_EQ(Client_ReadZUpdateMessage(z.data(), static_cast<int32_t>(z.size()), records, SERVER_RECEIVED_MAX, &stamp), 32);
    for (int i = 0; i < 32; ++i) {
        const int32_t id = records[i].nNetworkID;
        // One metre is 100 message units, so id 13 sits at x = 100, y = 200.
        EXPECT_EQ(records[i].tPosition.x, (id % 6) * 100) << id;
        EXPECT_EQ(records[i].tPosition.y, (id / 6) * 100) << id;
    }
}

TEST_F(StreamPassTest, ReceivedMessagesReachTheRemoteBodies) {
    std::vector<NetworkClient*> players;
    for (int32_t id = 1; id <= 10; ++id) players.push_back(Player(id, 0, 0));
    std::vector<Int32x3> positions;
    for (int i = 0; i < 10; ++i) positions.push_back({1000 * i - 4000, 333 * i, -50 * i});
    ServerGatheredMessage m = Gathered(positions);
    // Stamps from the session clock's now: an older one is only smoothed, one
    // far ahead would be logged.
    const int32_t t0 = NetManager_GetTimer();
    // Record 9 is for an unknown id, so it is skipped without a log line, and players[9] (id 10)
    // keeps a stamp of -1.
    m.atRecords[9].nNetworkID = 30;  // nobody known: skipped silently
    uint8_t out[SERVER_ZNUP_MAX_SIZE];
    Int32x3 lo{}, hi{};
    Server_GetMinMax(&m, &lo, &hi);
    const int32_t length = Server_BuildOffsetMessage(&m, &lo, 14, 14, 14, t0, out, sizeof out);
    ASSERT_EQ(length, 221);
    ASSERT_EQ(Client_HandleZUpdateMessage(out, length), 1);
    for (int i = 0; i < 9; ++i) {
        const HumanRemote* body = RemoteOf(players[i]);
        EXPECT_EQ(body->nLastStamp, t0) << i;
        EXPECT_NEAR(body->tLastPosition.x, positions[i].x * M / 100.0, 1e-6) << i;
        EXPECT_NEAR(body->tLastPosition.y, positions[i].y * M / 100.0, 1e-6) << i;
        EXPECT_NEAR(body->tLastPosition.z, positions[i].z * M / 100.0, 1e-6) << i;
    }
    EXPECT_EQ(RemoteOf(players[9])->nLastStamp, -1);
    EXPECT_TRUE(StreamLogLines().empty()) << StreamLogLines().front();

    // This machine's own id (0 here) is logged and skipped; so is an unknown one in an HNUP.
    ServerGatheredMessage h = Gathered({{1, 2, 3}, {4, 5, 6}});
    // StreamTest makes this machine id 0, so record 0 is the local player and is logged, and id 31
    // is unknown.
    h.atRecords[0].nNetworkID = 0;
    h.atRecords[1].nNetworkID = 31;
    const int32_t hl = Server_BuildUpdate(&h, t0 + 100, out, sizeof out);
    ASSERT_EQ(Client_HandleUpdateMessage(out, hl), 1);
    EXPECT_TRUE(LogHas("Received pos update to local player"));
    EXPECT_TRUE(LogHas("Received pos update from server on unknown player[31]\n"));
    // The count and widths are unchanged, so the rebuilt message is again 221 bytes and length can
    // be reused. Only record 0 now goes to the local player, and players[1] still takes the new
    // stamp.
    m.atRecords[0].nNetworkID = 0;
    Server_BuildOffsetMessage(&m, &lo, 14, 14, 14, t0 + 200, out, sizeof out);
    ASSERT_EQ(Client_HandleZUpdateMessage(out, length), 1);
    EXPECT_TRUE(LogHas("Received pos Zupdate to local player\n"));
    EXPECT_EQ(RemoteOf(players[1])->nLastStamp, t0 + 200);
    // An x width of 40 is outside 1..32, so the handler returns 0 for this message.
    out[9] = 40;
    EXPECT_EQ(Client_HandleZUpdateMessage(out, length), 0);
}

}  // namespace
