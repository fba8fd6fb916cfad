// Update records on the wire, quantisation and its losses, applying received
// records, and the dead-reckoning blocks.
#include <cmath>

#include "foundation/timer.h"
#include "humans/player/humanplayer_states.h"
#include "multiplayer/networkconfig.h"
#include "stream_fixture.h"

namespace {

// Builds a record in which every field has a distinct non-zero value: a negative x, a z near the
// int32 limit, and angles whose two bytes differ. A swapped, dropped or byte-reversed field then
// shows up in the byte checks below.
ClientUpdate SampleUpdate() {
    ClientUpdate r{};
    r.nNetworkID = 7;
    r.tPosition = Int32x3{-123456, 7890, 2147483000};
    r.anVelocity[0] = 1;
    r.anVelocity[1] = 127;
    r.anVelocity[2] = 254;
    r.nAlpha = 0x1234;
    r.nGamma = 0xFEDC;
    r.nAlphaSpeed = 33;
    r.nGammaSpeed = 200;
    r.nState = 255;
    r.nSecondState = 4;
    r.bFlags = 0x81;
    return r;
}

// Compares every field except tPosition, because the offset entry carries no position. Tests that
// round-trip through it check the position separately.
void ExpectSameButPosition(const ClientUpdate& a, const ClientUpdate& b) {
    EXPECT_EQ(a.nNetworkID, b.nNetworkID);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.anVelocity[i], b.anVelocity[i]);
    EXPECT_EQ(a.nAlpha, b.nAlpha);
    EXPECT_EQ(a.nGamma, b.nGamma);
    EXPECT_EQ(a.nAlphaSpeed, b.nAlphaSpeed);
    EXPECT_EQ(a.nGammaSpeed, b.nGammaSpeed);
    EXPECT_EQ(a.nState, b.nState);
    EXPECT_EQ(a.nSecondState, b.nSecondState);
    EXPECT_EQ(a.bFlags, b.bFlags);
}

TEST(ClientUpdateWireTest, RecordAndEntryLayouts) {
    const ClientUpdate r = SampleUpdate();
    // Both buffers are filled with 0xAA first, so the zeros expected in the reserved bytes prove
    // that the writer clears them rather than skipping them.
    uint8_t wire[CLIENT_UPDATE_SIZE];
    std::memset(wire, 0xAA, sizeof wire);
    Client_WriteUpdate(&r, wire);
    // Integers go out little-endian. For example, -123456 is 0xFFFE1DC0 in two's complement and is
    // written low byte first as C0 1D FE FF. The record is 32 bytes: four 4-byte words of id and
    // position, then single-byte velocity codes, 2-byte angles and single-byte speeds, states and
    // flags.
    const uint8_t expected[CLIENT_UPDATE_SIZE] = {
        7,    0,    0,    0,                         // id, reserved
        0xC0, 0x1D, 0xFE, 0xFF,                      // x -123456
        0xD2, 0x1E, 0x00, 0x00,                      // y 7890
        0x78, 0xFD, 0xFF, 0x7F,                      // z 2147483000
        1,    127,  254,  0,                         // velocity, reserved
        0x34, 0x12, 0xDC, 0xFE,                      // alpha, gamma
        33,   200,  255,  4,    0x81, 0, 0, 0};      // speeds, states, flags, reserved
    for (int i = 0; i < CLIENT_UPDATE_SIZE; ++i) EXPECT_EQ(wire[i], expected[i]) << "byte " << i;
    ClientUpdate back{};
    Client_ReadUpdate(wire, &back);
    ExpectSameButPosition(back, r);
    EXPECT_EQ(back.tPosition.x, r.tPosition.x);
    EXPECT_EQ(back.tPosition.y, r.tPosition.y);
    EXPECT_EQ(back.tPosition.z, r.tPosition.z);

    ClientOffset entry{};
    // Copies a full record into the compact entry, which keeps everything but the position.
    Client_CopyUpdateToOffset(&r, &entry);
    uint8_t packed[CLIENT_OFFSET_SIZE];
    std::memset(packed, 0xAA, sizeof packed);
    Client_WriteOffset(&entry, packed);
    // The 14-byte entry holds the same fields in the same order as the record, minus the reserved
    // padding and the three position words; only one trailing zero is left.
    const uint8_t expectedEntry[CLIENT_OFFSET_SIZE] = {7, 1, 127, 254, 0x34, 0x12, 0xDC, 0xFE, 33, 200, 255, 4, 0x81, 0};
    for (int i = 0; i < CLIENT_OFFSET_SIZE; ++i) EXPECT_EQ(packed[i], expectedEntry[i]) << "byte " << i;

    // Entry and back: every field but the position, which stays as it was.
    ClientOffset read{};
    Client_ReadOffset(packed, &read);
    ClientUpdate restored{};
    // A sentinel position that the copy back must leave untouched.
    restored.tPosition = Int32x3{1, 2, 3};
    Client_CopyOffsetToUpdate(&read, &restored);
    ExpectSameButPosition(restored, r);
    EXPECT_EQ(restored.tPosition.x, 1);
    EXPECT_EQ(restored.tPosition.y, 2);
    EXPECT_EQ(restored.tPosition.z, 3);
}

// Velocity maps -40960..40960 onto codes 0..254 with 127 at zero, so one step is 81920/254 ≈
// 322.5. Gamma maps -π..π onto 0..65534 with 32767 at zero, so one step is about 9.59e-5. Values
// past an end clamp to that end's code.
TEST(ClientUpdateWireTest, QuantisationOverTheRanges) {
    struct Case {
        float fVelocity;
        int nVelocityCode;
        float fGamma;
        int nGammaCode;
    };
    // Half a velocity step is about 161.26, so 161.25 stays at 127 while 161.3 reaches 128. Half a
    // gamma step is about 4.79e-5, so 0.0000479 stays and 0.0000480 moves. Negative values round
    // the other way, away from zero.
    const Case cases[] = {
        {40960.0f, 254, REAL32_PI, 65534},
        {50000.0f, 254, 10.0f, 65534},
        {-40960.0f, 0, -REAL32_PI, 0},
        {0.0f, 127, 0.0f, 32767},
        {161.25f, 127, 0.0000479f, 32767},  // just under half a step
        {161.3f, 128, 0.0000480f, 32768},  // half a step and more, away from zero
        {-161.3f, 126, -0.0000480f, 32766},
    };
    for (const Case& c : cases) {
        ClientUpdate r{};
        const Real32x3 v{c.fVelocity, 0.0f, -c.fVelocity};
        Client_CompressOutput(&r, &v, 0.0f, 0.0f, c.fGamma, 0.0f);
        EXPECT_EQ(r.anVelocity[0], c.nVelocityCode) << c.fVelocity;
        // The z component is the negated velocity, so its code mirrors x around 127.
        EXPECT_EQ(r.anVelocity[2], 254 - c.nVelocityCode) << c.fVelocity;
        EXPECT_EQ(r.nGamma, c.nGammaCode) << c.fGamma;
    }

    ClientUpdate r{};
    r.tPosition = Int32x3{150, -100, 0};
    const Real32x3 v{40960.0f, -40960.0f, 0.0f};
    // Each angle and speed is given at one end of its range: alpha at π/2 gives the top code,
    // alpha speed -20 gives code 0, and gamma speed 30 gives code 254.
    Client_CompressOutput(&r, &v, REAL32_PI_HALF, -20.0f, REAL32_PI, 30.0f);
    EXPECT_EQ(r.nAlpha, 65534);
    EXPECT_EQ(r.nAlphaSpeed, 0);
    EXPECT_EQ(r.nGammaSpeed, 254);
    Real64x3 p{};
    Real32x3 vOut{};
    float alpha = 0, alphaSpeed = 0, gamma = 0, gammaSpeed = 0;
    Client_DecompressInput(&r, &p, &vOut, &alpha, &alphaSpeed, &gamma, &gammaSpeed);
    // Positions travel in centimetres and decode at 4096 world units per 100 cm, so 150 cm becomes
    // 1.5 × 4096 = 6144.
    EXPECT_NEAR(p.x, 1.5 * 4096.0, 1e-9);
    EXPECT_NEAR(p.y, -4096.0, 1e-9);
    EXPECT_EQ(vOut.x, 40960.0f);
    EXPECT_EQ(vOut.y, -40960.0f);
    EXPECT_EQ(vOut.z, 0.0f);
    // The top codes decode to the range ends (to the last bit under round-to-nearest;
    // the server's round-toward-zero arithmetic may land one step below).
    EXPECT_FLOAT_EQ(alpha, REAL32_PI_HALF);
    EXPECT_FLOAT_EQ(gamma, REAL32_PI);
    EXPECT_EQ(alphaSpeed, -20.0f);
    EXPECT_EQ(gammaSpeed, 30.0f);

    // World units to centimetres, truncated toward zero.
    Int32x3 cm{};
    // 4096 × 1.239 is 123.9 cm and truncates to 123 (and -123.9 to -123). 40 units is under one
    // centimetre and gives 0.
    const Real64x3 world{4096.0 * 1.239, -4096.0 * 1.239, 40.0};
    Client_GetCentimetersFromWorld(&world, &cm);
    EXPECT_EQ(cm.x, 123);
    EXPECT_EQ(cm.y, -123);
    EXPECT_EQ(cm.z, 0);
}

TEST(ClientUpdateWireTest, LossCountersAndTheirDescription) {
    ClientCompressionLoss c{};
    const Real32x3 exact{0.0f, 40960.0f, -40960.0f};
    // Every value here sits exactly on a code, so the check is counted but nothing is lost, and a
    // count with no loss is not worth reporting.
    Client_CheckCompression(&c, &exact, 0.0f, 0.0f, REAL32_PI, 30.0f);
    EXPECT_EQ(c.nChecked, 1);
    EXPECT_FALSE(Client_IsCompressionLossInteresting(&c));

    // A velocity step is 322.5 units (7.9 cm); an error above 10 cm needs a
    // value beyond the range. Angles beyond the range lose their excess.
    const Real32x3 far{0.0f, 0.0f, 41500.0f};
    // 41500 clamps to 40960, an error of 540 units (about 13 cm). Alpha 2.0 lies beyond π/2, alpha
    // speed 25 is past its bound, and gamma 4.0 lies past π. Gamma speed 0 is exact, so it alone
    // stays at zero.
    Client_CheckCompression(&c, &far, 2.0f, 25.0f, 4.0f, 0.0f);
    EXPECT_EQ(c.nChecked, 2);
    EXPECT_EQ(c.nVelocity, 1);
    EXPECT_EQ(c.nAlpha, 1);
    EXPECT_EQ(c.nAlphaSpeed, 1);
    EXPECT_EQ(c.nGamma, 1);
    EXPECT_EQ(c.nGammaSpeed, 0);
    EXPECT_TRUE(Client_IsCompressionLossInteresting(&c));

    char text[64];
    Client_CompressionLossDesc(&c, text, sizeof text);
    // The letters follow the counter order: t is the check count, s velocity, a and g the angles,
    // as and gs their speeds.
    EXPECT_STREQ(text, "t[2]s[1]a[1]g[1]as[1]gs[0]");
    char small[8];
    // Output is cut to the buffer: seven characters plus the terminator fit in eight bytes.
    Client_CompressionLossDesc(&c, small, sizeof small);
    EXPECT_STREQ(small, "t[2]s[1");

    Client_ClearGameMessageCompression(&c);
    EXPECT_EQ(c.nChecked, 0);
    EXPECT_FALSE(Client_IsCompressionLossInteresting(&c));
    ClientCompressionLoss onlyLoss{};
    onlyLoss.nGamma = 1;
    // A loss with no checks recorded is never reported, so the check count gates the result.
    EXPECT_FALSE(Client_IsCompressionLossInteresting(&onlyLoss));  // nothing checked
}

using ClientUpdateTest = StreamTest;

// Each record's stamp and arrival time are tracked, and arrivals go into a ring whose index wraps
// after five slots.
TEST_F(ClientUpdateTest, StampsRingAndSmoothingTime) {
    NetworkClient* c = NewRemote(3);
    c->nLastUpdateTimeStamp = 1000;
    const HumanRemote* body = RemoteOf(c);
    ClientUpdate r = SampleUpdate();
    r.nNetworkID = 3;
    // The splines take the whole interval to reach a key.
    const int32_t smooth = ServerConfig_tServerConfig.nSmoothPercent;
    // The saved value is restored at the end, since the config is global and shared with later
    // tests.
    ServerConfig_tServerConfig.nSmoothPercent = 100;

    // Only stamps older than the last one are dropped, so a stamp equal to the stored 1000 still
    // applies.
    Client_HandleUpdate(c, &r, 5000, 1000);  // equal stamp: applied
    EXPECT_EQ(body->nLastStamp, 1000);
    EXPECT_EQ(body->tPositionSpline.nDuration, 90);
    EXPECT_EQ(c->nLastUpdateArrival, 5000);
    EXPECT_EQ(c->anUpdateArrival[0], 5000);
    EXPECT_EQ(c->iUpdateArrival, 1);

    Client_HandleUpdate(c, &r, 5100, 999);  // older: ignored, ring untouched
    EXPECT_EQ(body->nLastStamp, 1000);
    EXPECT_EQ(c->nLastUpdateTimeStamp, 1000);
    EXPECT_EQ(c->nLastUpdateArrival, 5000);
    // Unused ring slots hold -1, and a dropped record writes nothing.
    EXPECT_EQ(c->anUpdateArrival[1], -1);
    EXPECT_EQ(c->iUpdateArrival, 1);

    // Four more: under five the smoothing time stays 90; the fifth on sees
    // the mean gap of the last five arrivals.
    const int32_t arrivals[] = {5100, 5220, 5300, 5400, 5560};
    // With five arrivals (5000 to 5400) the gaps 100, 120, 80 and 100 average 100. At 5560 the
    // last five (5100 to 5560) give gaps of 120, 80, 100 and 160, which average 115.
    const int32_t smoothing[] = {90, 90, 90, 100, 115};
    for (int i = 0; i < 5; ++i) {
        Client_HandleUpdate(c, &r, arrivals[i], 1001 + i);
        EXPECT_EQ(body->tPositionSpline.nDuration, smoothing[i]) << i;
    }
    EXPECT_EQ(Client_GetAveTimeBetweenUpdates(c), 115);
    // The sixth arrival wrapped to slot 0, leaving the index at 1.
    EXPECT_EQ(c->iUpdateArrival, 1);
    EXPECT_EQ(c->anUpdateArrival[0], 5560);

    // The in-play flag of the record is the remote's display flag.
    r.bFlags = 0;
    // The stamps jump ahead to 2000 so these records are not dropped as older.
    Client_HandleUpdate(c, &r, 5600, 2000);
    EXPECT_EQ(Client_IsPlayerVisible(c), 0);
    r.bFlags = HUMAN_UPDATE_FLAG_IN_PLAY;
    Client_HandleUpdate(c, &r, 5650, 2001);
    EXPECT_EQ(Client_IsPlayerVisible(c), 1);
    ServerConfig_tServerConfig.nSmoothPercent = smooth;
}

TEST_F(ClientUpdateTest, FillingTakesTheBodysState) {
    // A position of 2.5, -1 and 10 × 4096 units becomes 250, -100 and 1000 cm.
    NetworkClient* c = NewClient(9, HumanPlayer_GetQTaskType(), Real64x3{4096.0 * 2.5, -4096.0, 10.0 * 4096.0});
    Human* body = BodyOf(c);
    // A move of 40960 units a second, a heading just short of a turn, running forward.
    body->tMoveDelta = Real32x3{40960.0f / 30.0f, 0.0f, 0.0f};
    body->vIdealGamma = -0.0001f;
    HumanPlayer_ChangeState(&body->tState, 3, QReference_GetQTask(c->ptHuman));
    body->nPositionTime = Timer_Read() + 1000000;  // no time since the stamp: no extrapolation
    HumanPlayer_Get(QReference_GetQTask(c->ptHuman))->isDisplayPlayer = 1;
    ClientUpdate r{};
    Client_FillGameMessageUpdate(c, &r);
    EXPECT_EQ(r.nNetworkID, 9);
    EXPECT_EQ(r.tPosition.x, 250);
    EXPECT_EQ(r.tPosition.y, -100);
    EXPECT_EQ(r.tPosition.z, 1000);
    EXPECT_EQ(r.anVelocity[0], 254);
    // The small negative heading is expected at the top of the gamma codes, not just below the
    // middle code 32767.
    EXPECT_GE(r.nGamma, 65533);
    EXPECT_EQ(r.nState, 3);
    EXPECT_EQ(r.bFlags & HUMAN_UPDATE_FLAG_IN_PLAY, HUMAN_UPDATE_FLAG_IN_PLAY);
    // Filling runs the loss check once on the client's own counters.
    ASSERT_NE(Client_GetCompressionLoss(c), nullptr);
    EXPECT_EQ(Client_GetCompressionLoss(c)->nChecked, 1);

    // A client without a body has no loss counters and is reported as not visible.
    NetworkClient* bare = NewClient(10);
    EXPECT_EQ(Client_GetCompressionLoss(bare), nullptr);
    EXPECT_EQ(Client_IsPlayerVisible(bare), 0);
}

TEST_F(ClientUpdateTest, DeadReckoningBlocks) {
    NetworkClient* a = NewRemote(1);
    NetworkClient* b = NewRemote(2);
    NetworkClient* s = NewRemote(5);
    ClientUpdate r = SampleUpdate();
    EXPECT_EQ(Client_GetDR(a, 5), nullptr);
    // Creates the block that client a keeps for client 5, storing the record as the last one sent.
    ClientDeadReckoning* block = Client_UpdateDR(a, s, &r);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Client_GetDR(a, 5), block);
    // A second lookup or create-lookup returns the existing block instead of allocating again.
    EXPECT_EQ(Client_GetCreateDR(a, 5), block);  // not made twice
    EXPECT_EQ(block->tLastSent.nGamma, r.nGamma);
    Client_UpdateDR(b, s, &r);
    // A client may hold a block for its own id. The self-free message below relies on this.
    Client_CreateDR(b, 2);  // a block about itself
    // Id 35 has no block, and creating one for -1 gives null.
    EXPECT_EQ(Client_GetDR(a, 35), nullptr);
    EXPECT_EQ(Client_CreateDR(a, -1), nullptr);
    EXPECT_EQ(Client_IsDRDifference(), 1);

    // Passing a null client removes the block for id 5 from every client that holds one, and does
    // so without logging.
    Server_FreeIfExistsDR(nullptr, 5);
    EXPECT_EQ(Client_GetDR(a, 5), nullptr);
    EXPECT_EQ(Client_GetDR(b, 5), nullptr);
    EXPECT_FALSE(LogHas("Client_FreeDR"));
    // Freeing the block a client keeps about itself logs the self message with its id.
    Client_FreeIfExistsDR(b, 2);
    EXPECT_TRUE(LogHas("Client_FreeDR: Found DR data to self[2]\n"));
    Client_FreeIfExistsDR(b, 2);  // nothing left: nothing happens
    // Blocks still held go with their record (the fixture checks for leaks).
    Client_UpdateDR(a, b, &r);
}

using ClientUpdateDeathTest = StreamTest;

// Each of these calls ends the process with code 1 and a message when the client's body does not
// fit the call.
TEST_F(ClientUpdateDeathTest, RecordsWithoutTheBodyTheirRoleNeeds) {
    NetworkClient* bare = NewClient(4);
    NetworkClient* player = NewClient(6, HumanPlayer_GetQTaskType());
    // A plain human body, neither player nor remote, which filling rejects as an unknown type.
    NetworkClient* odd = NewClient(8, Human_GetQTaskType());
    ClientUpdate r = SampleUpdate();
    EXPECT_EXIT(Client_HandleUpdate(bare, &r, 10, 10), testing::ExitedWithCode(1),
                "No human remote attached to remote client");
    // A player body is not a remote body, so applying a received record to it fails the same way a
    // missing body does.
    EXPECT_EXIT(Client_HandleUpdate(player, &r, 10, 10), testing::ExitedWithCode(1),
                "No human remote attached to remote client");
    EXPECT_EXIT(Client_FillGameMessageUpdate(bare, &r), testing::ExitedWithCode(1), "No human attached to client");
    EXPECT_EXIT(Client_FillGameMessageUpdate(odd, &r), testing::ExitedWithCode(1), "Unknown human type");
}

}  // namespace
