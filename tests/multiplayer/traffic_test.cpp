// Bandwidth control and the resend delay, the session clock with its samples
// and speed check, traffic counters, statistics, list routing and server
// messages of the session manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/server.h"
#include "multiplayer/teammanager.h"
#include "script/script.h"
#include "stream_fixture.h"

namespace {

// One captured outgoing message: the destination id and unreliable flag passed to the send hook,
// plus a private copy of the bytes.
struct Sent {
    int32_t nDestination;
    int32_t nUnreliable;
    std::vector<uint8_t> acBytes;
};
// Shared by the capture hooks and the tests; SetUp empties all three, so each test sees only what
// its own calls produced.
std::vector<Sent> g_sent;
std::vector<std::string> g_standIns;
std::vector<std::string> g_printed;

// Stands in for the traffic send hook. It ignores the second argument and copies `size` bytes at
// once, so later checks do not depend on the caller's buffer outliving the call. It always returns
// 0.
int32_t KeepSent(int32_t destination, int32_t, int32_t unreliable, const void* message, int32_t size) {
    const auto* p = static_cast<const uint8_t*>(message);
    g_sent.push_back({destination, unreliable, std::vector<uint8_t>(p, p + size)});
    return 0;
}
// Records each call text handed to the call-trace reader, in order; HasStandIn later searches
// these texts.
void KeepStandIn(const char* call) { g_standIns.emplace_back(call); }
// Evaluation requests kept as "NetworkCommand_RemoteEval <text> <receiver> 0".
int32_t KeepRemoteEval(int32_t destination, const uint8_t* body, int32_t size) {
    // Decodes the command list and records only a single-entry evaluation request. Anything else
    // is silently dropped, yet 1 is returned either way.
    NetworkCommandList list;
    if (NetworkCommand_DecodeList(body, size, &list) && list.nType == NETWORKCOMMAND_EVAL_REQUEST && list.nCount == 1)
        g_standIns.push_back("NetworkCommand_RemoteEval " + std::string(list.atEntry[0].zText) + " " +
                             std::to_string(destination) + " 0");
    return 1;
}
// Collects each line a counter report prints, in order, so a test can compare the whole report at
// once.
void KeepPrinted(const char* text) { g_printed.emplace_back(text); }

// Reads a little-endian 32-bit value at `offset`; the caller must keep offset + 4 within b.size().
int32_t I32(const std::vector<uint8_t>& b, size_t offset) {
    return int32_t(Network_ReadU32LE(b.data() + offset));
}
// Writes `v` little-endian at `offset`; the vector must already be at least offset + 4 bytes long.
void PutI32(std::vector<uint8_t>& b, size_t offset, int32_t v) { Network_WriteU32LE(b.data() + offset, uint32_t(v)); }

// Needs an exact match of the whole recorded text, including the trailing receiver id and 0.
bool HasStandIn(const std::string& call) {
    return std::find(g_standIns.begin(), g_standIns.end(), call) != g_standIns.end();
}

// Each test gets fresh server, network and team modules with the capture hooks installed. A copy
// of the server configuration is taken, so tests may edit it freely.
class TrafficTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        Server_Open();
        Network_Open();
        TeamManager_Open();
        g_sent.clear();
        g_standIns.clear();
        g_printed.clear();
        // The hooks go in after the vectors are cleared, so nothing captured during setup is lost.
        NetManager_SetTrafficSendHook(KeepSent);
        CallTrace_SetReader(KeepStandIn);
        NetworkCommand_SetSendFn(KeepRemoteEval);
        Network_ClearNetworkStats();
        // Taken after the modules are open and restored in TearDown, because several tests change
        // choke and fill settings.
        config_ = ServerConfig_tServerConfig;
    }
    void TearDown() override {
        // Undoes the fixed clock that the ID-recycling test installs; a later test would otherwise
        // read a frozen timer.
        Timer_SetReadFn(nullptr);
        ServerConfig_tServerConfig = config_;
        CallTrace_SetReader(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        NetManager_SetTrafficSendHook(nullptr);
        // Removes every player, server and map task the test hung under the manager before the
        // modules close.
        QTask_DeleteChildren(ptNetManager);
        Server_Close();
        TeamManager_Close();
        Network_Close();
        StreamTest::TearDown();
    }
    static NetManagerQTask* Manager() { return NetManager_GetManager(); }
    // Makes a client with the given network id, team and starting bandwidth; 400 is the default
    // bandwidth unless a test needs another.
    NetworkClient* Player(int32_t id, int32_t team = 0, int32_t bandwidth = 400) {
        NetworkClient* c = NewClient(id, QTASK_TYPE_UNDEFINED, {}, false, bandwidth);
        c->nTeam = team;
        return c;
    }
    // Hands an envelope holding the message to the manager's handler of its code.
    static void Deliver(void* (*handler)(QTask*, void*), int32_t sender, const std::vector<uint8_t>& message) {
        // Envelope layout: the sender id in bytes 0–3, zero in bytes 4–7, then the message.
        // Message offsets in the tests are therefore relative to byte 8 of what the handler sees.
        std::vector<uint8_t> envelope(8 + message.size());
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, 0);
        std::memcpy(envelope.data() + 8, message.data(), message.size());
        // Addressed from `sender` to the local network id, as a received game message would be.
        GameMessageArgs args{sender, NetManager_GetLocalNetworkID(), int32_t(envelope.size()), envelope.data()};
        handler(&Manager()->tQTask, &args);
    }
    // Sorted so the order of sends does not matter. Duplicates are kept, so a player reached twice
    // would appear twice and fail the comparison.
    std::vector<int32_t> Destinations() const {
        std::vector<int32_t> out;
        for (const Sent& s : g_sent) out.push_back(s.nDestination);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Holds the configuration as it stood before the test.
    ServerConfig config_{};
};

// ---- Resend delay ----

TEST_F(TrafficTest, ResendDelayFollowsPingOrBacksOffAfterSilence) {
    // isServer picks the local id, 0 for the server or 5 for a client, and thus which side is
    // asked about. nSilence is how many milliseconds ago the last input or packet arrived.
    struct Case {
        const char* zWhat;
        int32_t isServer, nSends, nPing, nSilence, nWant;
    };
    // The values fit a delay of twice the ping times the factor once for each send after the
    // first, kept within 100..1000. For example, 2 × 200 × 1.1² = 484, and 2 × 200 × 1.7² falls
    // just under 1156 in float and truncates to 1155. After silence the delay is 2000 doubled per
    // send past the second, with sends capped at 8: 2000 × 2⁶ = 128000.
    const Case cases[] = {
        {"no send yet", 1, 0, 30, 0, 0},
        {"server, fast ping raised to 100", 1, 1, 30, 0, 100},
        {"client, fast ping raised to 100", 0, 1, 30, 0, 100},
        {"server, 1.1 per send", 1, 3, 200, 0, 484},
        {"client, 1.7 per send", 0, 3, 200, 0, 1155},
        {"slow ping lowered to 1000", 1, 1, 900, 0, 1000},
        {"silence doubles, count 9 as 8", 1, 9, 30, 2000, 128000},
        {"client silence", 0, 2, 30, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zWhat);
        QTask_DeleteChildren(ptNetManager);
        NetManager_SetLocalNetworkID(c.isServer ? 0 : 5);
        NetworkClient* peer = Player(5);
        peer->tStats.nPing = c.nPing;
        // Both the peer's input time and the manager's receive time are set to the same moment, so
        // whichever one the checked side reads shows the same silence.
        const int32_t then = Timer_Read() - c.nSilence;
        peer->nLastInputTime = then;
        Manager()->nLastReceived = then;
        // The server asks about peer 5, and the client asks about the server, id 0.
        EXPECT_EQ(NetManager_GetResendDelay(c.nSends, c.isServer ? 5 : 0), c.nWant);
    }
    // A server asked about an id nobody holds waits as after silence.
    QTask_DeleteChildren(ptNetManager);
    NetManager_SetLocalNetworkID(0);
    // An unknown id gives the same 2000 as the two-send silence case above.
    EXPECT_EQ(NetManager_GetResendDelay(2, 17), 2000);
    // No record for the id means no ping, reported as -1.
    EXPECT_EQ(NetManager_GetPing(17), -1);
}

// ---- Bandwidth ----

TEST_F(TrafficTest, ChokeReducesPlayersWithinOneHundredToFiveHundred) {
    // 100 sits at the bottom of the range and stays put; 600 starts above the 500 top.
    NetworkClient* slow = Player(1, 0, 100);
    NetworkClient* fast = Player(2, 0, 600);
    NetworkServer* server = Server_New(ptNetManager, nullptr);
    // The first pass brings 600 down to 500. The second takes a further 10 percent: 500 to 450.
    const int32_t want[] = {500, 450};
    for (int32_t expected : want) {
        // Refilled on every pass, because each control pass clears the counts. 30 of 100 is above
        // the 20 percent limit.
        server->nChokeCount = 30;
        server->nNonChokeCount = 70;
        NetManager_TrafficControl(Manager());
        EXPECT_EQ(slow->tStats.nBandwidth, 100);
        EXPECT_EQ(fast->tStats.nBandwidth, expected);
        EXPECT_EQ(server->nChokeCount + server->nNonChokeCount, 0) << "statistics cleared";
        // The new value is pushed only to the changed player, as a remote evaluation addressed to
        // id 2.
        EXPECT_TRUE(HasStandIn("NetworkCommand_RemoteEval NetManager_SetBandwidthFromRemote(" +
                               std::to_string(expected) + ") 2 0"));
    }
    EXPECT_TRUE(LogHas("TrafficControl: > 20/100 choke. Reducing traffic\n"));
    EXPECT_TRUE(LogHas("Reducing b for [2] from 500 to 450\n"));
    // 20 in 100 is not more than 20: nothing changes.
    server->nChokeCount = 20;
    server->nNonChokeCount = 80;
    NetManager_TrafficControl(Manager());
    EXPECT_EQ(fast->tStats.nBandwidth, 450);
}

TEST_F(TrafficTest, CapsAndBreduceNeverTouchTheServersOwnRecord) {
    // Id 0 is the server's own record; its 900 must stay above the 800 cap.
    NetworkClient* own = Player(0, 0, 900);
    NetworkClient* a = Player(1, 0, 1000);
    NetworkClient* b = Player(2, 0, 300);
    NetManager_CapClientBandwidths(Manager(), 800);
    EXPECT_EQ(own->tStats.nBandwidth, 900);
    EXPECT_EQ(a->tStats.nBandwidth, 800);
    EXPECT_TRUE(LogHas("Capping bandwidth for [1] from 1000 to 800\n"));

    // "breduce" is a script function of the server's own console.
    EXPECT_EQ(Script_ParseLineInt32("breduce(10)"), 0);
    EXPECT_TRUE(LogHas("NetManager_ReduceBandwidthCB got invalid argument:10\n"));
    EXPECT_EQ(a->tStats.nBandwidth, 800);
    // 5 gives factor 0.5. So 800 becomes 400, and 300 halves to 150 before being raised to the
    // floor of 200.
    Script_ParseLineInt32("breduce(5)");
    EXPECT_TRUE(LogHas("NetManager_ReduceBandwidths by factor 0.500000. min=200, max=700\n"));
    EXPECT_EQ(a->tStats.nBandwidth, 400);
    EXPECT_EQ(b->tStats.nBandwidth, 200) << "halved to 150, raised to the minimum";
    EXPECT_EQ(own->tStats.nBandwidth, 900);
    // Asked remotely, or on a client, it refuses.
    NetworkCommand_SetRemoteEvalNetworkID(1);
    Script_ParseLineInt32("breduce(5)");
    NetworkCommand_SetRemoteEvalNetworkID(-1);
    EXPECT_STREQ(NetworkCommand_GetEvalResponse(), "Locally on server only");
    // Local id 2 turns this side into a client.
    NetManager_SetLocalNetworkID(2);
    NetworkCommand_SetEvalResponse("");
    Script_ParseLineInt32("breduce(5)");
    EXPECT_STREQ(NetworkCommand_GetEvalResponse(), "Locally on server only");
    NetManager_SetLocalNetworkID(0);
    EXPECT_EQ(a->tStats.nBandwidth, 400);
    // The receiver id follows the closing parenthesis, so this shows no remote evaluation was ever
    // addressed to the server's id 0.
    for (const std::string& call : g_standIns) EXPECT_EQ(call.find(") 0 "), std::string::npos) << call;
}

TEST_F(TrafficTest, ClientLowersItsOwnBandwidthByTenPercent) {
    NetManager_SetLocalNetworkID(3);
    // Local id 3 makes this record the client's own.
    NetworkClient* self = Player(3, 0, 400);
    NetManager_AdjustLocalBandwidth(-10);
    EXPECT_EQ(self->tStats.nBandwidth, 361) << "-39.5 truncates toward zero";
}

TEST_F(TrafficTest, ChokeLimitIsAShareOfTheChokeSetting) {
    // With fill 0 the limit is 12/100. With fill 60 it is 12 × 0.6 = 7.2.
    ServerConfig_tServerConfig.nFillPercent = 0;
    ServerConfig_tServerConfig.nChoke = 12;
    EXPECT_FLOAT_EQ(NetManager_GetChokeLimit(), 0.12f);
    ServerConfig_tServerConfig.nFillPercent = 60;
    EXPECT_FLOAT_EQ(NetManager_GetChokeLimit(), 7.2f);
    // 7.3 is above the 7.2 limit, so the latest outgoing description reads "C"; the 4-byte buffer
    // leaves room for the terminator.
    Manager()->fOutRate = 7.3f;
    char desc[4];
    NetManager_LatestOutDesc(desc, sizeof desc);
    EXPECT_STREQ(desc, "C");
    NetManager_SetLocalNetworkID(3);  // a client never chokes
    EXPECT_EQ(NetManager_IsChoke(), 0);
}

// ---- Session clock ----

class ClockTest : public TrafficTest {
protected:
    // Each clock test starts with no ping samples, as client 3 holding a human player record; the
    // speed check looks at that body.
    void SetUp() override {
        TrafficTest::SetUp();
        NetManager_ClearPingSamples();
        NetManager_SetLocalNetworkID(3);
        self_ = NewClient(3, HumanPlayer_GetQTaskType(), {}, false);
    }
    // A PONG echoing `sent` and carrying the server's clock.
    static std::vector<uint8_t> Pong(int32_t sent, int32_t serverClock) {
        // The 12-byte PONG holds the code, the echoed send time and the server clock.
        std::vector<uint8_t> p(12);
        PutI32(p, 0, NetManager_Code("PONG"));
        PutI32(p, 4, sent);
        PutI32(p, 8, serverClock);
        return p;
    }
    // Echoes a send time of 1000 and processes the PONG at local time 1000 + roundTrip, so the
    // measured ping equals roundTrip.
    void Sample(int32_t roundTrip, int32_t serverClock = 50000) {
        NetManager_SynchronizeAt(Pong(1000, serverClock).data(), &self_->tStats, 1000 + roundTrip);
    }
    NetworkClient* self_ = nullptr;
};

TEST_F(ClockTest, ServerClockIsTheLocalTimer) {
    NetManager_SetLocalNetworkID(0);
    const int32_t before = Timer_Read();
    const int32_t clock = NetManager_GetTimer();
    EXPECT_LE(before, clock);
    EXPECT_LE(clock, Timer_Read());
}

TEST_F(ClockTest, FirstPongSetsTheClockToServerPlusHalfTheRoundTrip) {
    const int32_t before = Timer_Read();
    Sample(80, 50000);
    // 50000 + 80 / 2 = 50040.
    EXPECT_EQ(Manager()->nClockBase, 50040);
    // The local anchor comes from the real timer, not from the simulated receive time.
    EXPECT_GE(Manager()->nClockLocal, before);
    EXPECT_LE(Manager()->nClockLocal, Timer_Read());
    EXPECT_EQ(self_->tStats.nPing, 80);
    EXPECT_TRUE(LogHas("Time synch changed > 10ms:"));
}

TEST_F(ClockTest, OnlyFastSamplesSetTheClockAndCheckTheSpeed) {
    // Thirty-two identical fast samples fill every slot and set both the low and high ping to 50.
    for (int32_t i = 0; i < 32; ++i) Sample(50);
    int32_t samples[32];
    ASSERT_EQ(NetManager_GetPingSamples(samples, 32), 32);
    EXPECT_TRUE(std::all_of(samples, samples + 32, [](int32_t v) { return v == 50; }));
    EXPECT_EQ(self_->tStats.nPingLow, 50);
    EXPECT_EQ(self_->tStats.nPingHigh, 50);
    // Reset the speed ring and move the clock's base away to see what changes.
    for (int32_t& d : Manager()->anSpeedDiff) d = 0;
    Manager()->nSpeedIndex = 0;
    Manager()->nClockBase = 1;

    // 400 ms counts as slow. It still replaces one sample and becomes the ping.
    Sample(400, 90000);
    EXPECT_EQ(Manager()->nClockBase, 1) << "slow sample sets nothing";
    EXPECT_EQ(Manager()->nSpeedIndex, 0) << "and is not checked";
    ASSERT_EQ(NetManager_GetPingSamples(samples, 32), 32);
    // Samples come back sorted ascending, so the 400 lands in the last slot.
    EXPECT_EQ(samples[31], 400);
    EXPECT_EQ(self_->tStats.nPing, 400);

    // 40 ms counts as fast: the base becomes 90000 + 20 and the speed ring advances by one.
    Sample(40, 90000);
    EXPECT_EQ(Manager()->nClockBase, 90020);
    EXPECT_EQ(Manager()->nSpeedIndex, 1);
    // The sample copy is refreshed inside the call before is_sorted reads it.
    EXPECT_TRUE(std::is_sorted(samples, samples + NetManager_GetPingSamples(samples, 32)));
    EXPECT_EQ(samples[0], 40);
}

TEST_F(ClockTest, FourDifferencesOf400RequestTheQuit) {
    // Each call records 400 into the ring. Only the fourth brings the total to 1600, which crosses
    // the limit.
    for (int32_t i = 1; i <= 4; ++i) {
        NetManager_DetectSpeedHack(Manager(), 400);
        EXPECT_EQ(Manager()->isQuitRequested, i == 4 ? 1 : 0) << "check " << i;
    }
    EXPECT_TRUE(LogHas("Speedhack detected! TimeDiff: 400 ms - TotalTimeDiff: 1600 ms\n"));
}

TEST_F(ClockTest, AFarNegativeDifferenceCountsAsMinus1000ButTriggers) {
    // The stored difference is clamped to -1000, yet the raw value is enough to request the quit
    // on the first call.
    NetManager_DetectSpeedHack(Manager(), -20000);
    EXPECT_EQ(Manager()->anSpeedDiff[0], -1000);
    EXPECT_EQ(Manager()->isQuitRequested, 1);
}

TEST_F(ClockTest, ADeadOrAbsentPlayerIsNotChecked) {
    // A dead body skips the check entirely: the ring, its index and the quit flag all stay
    // untouched.
    BodyOf(self_)->isDead = 1;
    for (int32_t i = 0; i < 5; ++i) NetManager_DetectSpeedHack(Manager(), 9000);
    EXPECT_EQ(Manager()->nSpeedIndex, 0);
    EXPECT_EQ(Manager()->anSpeedDiff[0], 0);
    EXPECT_EQ(Manager()->isQuitRequested, 0);
}

// ---- Counters ----

TEST_F(TrafficTest, CounterReportGivesAveragesRatesAndTheLineClass) {
    NetManagerPacketCounter* counter = NetManager_GetReceiveCounter();
    NetManager_ClearPacketCounter(counter);
    // 50 packets of 100 bytes: 5000 bytes in all.
    for (int32_t i = 0; i < 50; ++i) NetManager_CountPacket(counter, NetManager_Code("HNUP"), 100);
    // Printed 100 s into the period: 50 / 100 = 0.5 messages per second, and 5000 / 100 = 50 bytes
    // per second, which is 400 bits or 0.4 kbits. Per the line-class table, 400 bits per second
    // reads as 9600 BAUD.
    NetManager_PrintCounterAt(counter, KeepPrinted, counter->nPeriodStart + 100000);
    const std::vector<std::string> want = {
        "-----RECEIVE-----\r\n",
        "[HNUP] count=  50, #bytes=  5000\r\n",
        "MESSAGES  [#50] [ave.size 100.0 ] [0.5 /sec]\r\n",
        "DATA      [#Bytes 5000] [9600 BAUD] [0.4 kbits/sec] [50.0 Bps]\r\n",
        "Period: 100 s. Time to reset: (100/100)\r\n",
        "\r\n",
    };
    EXPECT_EQ(g_printed, want);
    g_printed.clear();
    NetManager_ClearPacketCounter(counter);
    NetManager_PrintCounterAt(counter, KeepPrinted, counter->nPeriodStart + 50000);
    // After clearing, the second printed line replaces the per-code lines.
    EXPECT_EQ(g_printed[1], "NO DATA IN COUNTERS\r\n");
}

TEST(TrafficLineClass, ClassesByBitsPerSecond) {
    // Each bit rate names the slowest line that carries it; 0 means no data.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "NO DATA  "}, {299.0f, "300 BAUD "}, {400.0f, "9600 BAUD"}, {14000.0f, "14.4k    "},
        {60000.0f, "ISDN     "}, {130000.0f, "256k     "}, {2000000.0f, "2Mb      "}, {2e7f, ">10Mb"},
    };
    for (const auto& [bits, text] : cases) EXPECT_STREQ(NetManager_GetMinModem(bits), text) << bits;
}

TEST_F(TrafficTest, EveryRegisteredCodeHasRoomAndMoreShareOneEntry) {
    NetManagerPacketCounter* counter = NetManager_GetSendCounter();
    NetManager_ClearPacketCounter(counter);
    // Codes 1 to 34 are counted once each; code n lands in entry n - 1.
    for (int32_t code = 1; code <= 34; ++code) NetManager_CountPacket(counter, code, 10);
    for (int32_t i = 0; i < NETMANAGER_COUNTER_CODES; ++i) EXPECT_EQ(counter->atEntry[i].nCount, 1);
    // Two codes fall past the registered entries and share the overflow entry, so this expects 32
    // registered entries.
    EXPECT_EQ(counter->atEntry[NETMANAGER_COUNTER_CODES].nCount, 2);
    NetManager_CountPacket(counter, 7, 10);
    EXPECT_EQ(counter->atEntry[6].nCount, 2) << "a known code keeps its own entry";
}

// ---- Statistics ----

TEST_F(TrafficTest, OwnStatisticsTurnIntoLossPastTwoHundred) {
    NetManager_SetLocalNetworkID(3);
    NetworkClient* self = Player(3);
    NetworkClient* other = Player(4);
    // Layout: the code at 0 and the record count at 8, then 72-byte records from 12, each starting
    // with a player id. The third record's id 30 matches no player and is skipped.
    std::vector<uint8_t> stat(12 + 72 * 3, 0);
    PutI32(stat, 0, NetManager_Code("STAT"));
    PutI32(stat, 8, 3);
    PutI32(stat, 12, 3);
    PutI32(stat, 12 + 72, 4);
    PutI32(stat, 12 + 72 + 4, 77);  // ping
    // Offset 60 of a record lands in the player's frag count.
    PutI32(stat, 12 + 72 + 4 * 15, 9);  // a score counter
    PutI32(stat, 12 + 144, 30);  // nobody

    self->tStats.nReceived = 190;
    self->tStats.nLost = 5;
    self->tStats.nLate = 4;
    Deliver(NetManager_StatsHandler, 0, stat);
    // 190 + 5 + 4 = 199, so no loss is computed yet.
    EXPECT_EQ(self->tStats.nReceived, 190) << "199 in all is not past 200";
    EXPECT_FLOAT_EQ(self->tStats.fPacketLoss, 0.0f);
    EXPECT_EQ(other->tStats.nPing, 77);
    EXPECT_EQ(other->tStats.nFrags, 9);

    self->tStats.nReceived = 200;
    Deliver(NetManager_StatsHandler, 0, stat);
    // 200 + 5 + 4 = 209 packets; 9 / 209 ≈ 4.31 percent. The three counts then reset to zero.
    EXPECT_NEAR(self->tStats.fPacketLoss, 4.3, 0.01);
    EXPECT_EQ(self->tStats.nReceived + self->tStats.nLost + self->tStats.nLate, 0);
}

TEST_F(TrafficTest, ServerSendsEveryoneStatisticsAtMostEvery8Seconds) {
    Player(0);
    NetworkClient* recent = Player(1);
    Player(2);
    // Player 1 got statistics 5 s ago, too recently. Player 2 got them 9 s ago, past the 8 s
    // interval. The server's own record 0 never gets them.
    NetManager_SetLastStatsSend(recent->nNetworkID, Timer_Read() - 5000);
    NetManager_SetLastStatsSend(2, Timer_Read() - 9000);
    NetManager_DistributeStats();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].nDestination, 2);
    EXPECT_NE(g_sent[0].nUnreliable, 0);
    ASSERT_EQ(g_sent[0].acBytes.size(), size_t(12 + 72 * 3));
    // All three records go out, and the second one is player 1's.
    EXPECT_EQ(I32(g_sent[0].acBytes, 8), 3);
    EXPECT_EQ(I32(g_sent[0].acBytes, 12 + 72), 1);
    NetManager_DistributeStats();
    // The send to player 2 stamped its time, so a second call right away sends nothing.
    EXPECT_EQ(g_sent.size(), 1u) << "stamped";
}

// ---- Routing and server messages ----

TEST_F(TrafficTest, ListRoutingReachesTheRightPlayers) {
    // Players 1 and 3 in team 1, 2 in team 0, 4 in team 0 and monitoring; no
    // record of the server itself, which is destination 0.
    Player(1, 1);
    Player(2, 0);
    Player(3, 1);
    Player(4, 0)->isMonitor = 1;
    struct Case {
        int32_t nRouting;
        std::vector<int32_t> anWant;
    };
    // Routing codes relative to target 1: 0 is the target only, 1 everyone including the server, 2
    // all but the target, 3 all but the target and the server, 4 the target's team, 5 the other
    // team, 6 monitors only.
    const Case cases[] = {
        {0, {1}}, {1, {0, 1, 2, 3, 4}}, {2, {0, 2, 3, 4}}, {3, {2, 3, 4}},
        {4, {1, 3}}, {5, {2, 4}}, {6, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRouting);
        g_sent.clear();
        // A 48-byte record with a zero entry count at offset 44, so nothing follows it.
        std::vector<uint8_t> record(48, 0);
        NetManager_SendListCommandTo(record.data(), 1, c.nRouting);
        EXPECT_EQ(Destinations(), c.anWant);
        for (const Sent& s : g_sent) {
            EXPECT_EQ(s.nUnreliable, 0);
            EXPECT_EQ(I32(s.acBytes, 0), NetManager_Code("LIST"));
            EXPECT_EQ(I32(s.acBytes, 8), 0) << "the sender's id";
        }
    }
    g_sent.clear();
    std::vector<uint8_t> listing(48 + 48 * 2, 0);
    // An entry count of 2 at offset 44 makes the send carry 48 + 2 × 48 = 144 bytes.
    PutI32(listing, 44, 2);
    NetManager_SendListCommandTo(listing.data(), 0, 2);  // all but the server: the server is not added
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(g_sent[0].acBytes.size(), 144u);
}

TEST_F(TrafficTest, AnnounceGoesToEverybodyFromTheServersConsoleOnly) {
    Player(0);
    Player(1);
    Player(2);
    char answer[64];
    // Longer than 39 characters, to show the chat text being cut.
    const char* text[] = {"Server restarting in five minutes, please finish your round"};
    EXPECT_EQ(NetManager_AnnounceCB(1, text, 0, answer, sizeof answer), 1);
    // The server's own record 0 gets no copy.
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{1, 2}));
    ASSERT_FALSE(g_sent.empty());
    const std::vector<uint8_t>& chat = g_sent[0].acBytes;
    ASSERT_EQ(chat.size(), 272u);
    // The 272-byte chat message carries at most the first 39 characters, starting at byte 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chat.data() + 8)), std::string(text[0]).substr(0, 39));
    EXPECT_EQ(I32(chat, 264), -1);
    EXPECT_EQ(I32(chat, 268), 1);

    g_sent.clear();
    // Flag 1 marks a remote call; it is refused and nothing is sent.
    NetManager_AnnounceCB(1, text, 1, answer, sizeof answer);
    EXPECT_STREQ(answer, "Available from server only");
    // No arguments gives the usage text.
    NetManager_AnnounceCB(0, nullptr, 0, answer, sizeof answer);
    EXPECT_STREQ(answer, "announce <msg>");
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(TrafficTest, ServerLogLinesReachOnlyMonitoringPlayers) {
    Player(1);
    Player(2)->isMonitor = 1;
    // Only the monitoring player gets the line, prefixed with "Server: ".
    NetManager_LogMessage("Map changed\n");
    ASSERT_EQ(Destinations(), std::vector<int32_t>{2});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_sent[0].acBytes.data() + 8)), "Server: Map changed\n");
}

TEST_F(TrafficTest, TeamScoresGoToEveryPlayer) {
    ASSERT_NE(TeamManager_New(ptNetManager, nullptr), nullptr);
    MapControl_Open();
    MapControl* control = MapControl_New(ptNetManager, nullptr);
    ASSERT_NE(control, nullptr);
    // The map control's round count, end time and loading flag are copied into bytes 16, 20 and 44
    // of the team score message.
    control->nRoundsPlayed = 3;
    control->nMapEndTime = 123456;
    control->isLoading = 1;
    TeamManager_SetScore(1, 2);
    Player(0);
    Player(1);
    Player(2);
    NetManager_SendScoreUpdate();
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{1, 2}));
    const std::vector<uint8_t>& tscr = g_sent[0].acBytes;
    ASSERT_EQ(tscr.size(), 48u);
    EXPECT_EQ(I32(tscr, 0), NetManager_Code("TSCR"));
    EXPECT_EQ(I32(tscr, 8), 0);
    EXPECT_EQ(I32(tscr, 12), 2);
    EXPECT_EQ(I32(tscr, 16), 3) << "the map control's round, end time and loading flag";
    EXPECT_EQ(I32(tscr, 20), 123456);
    EXPECT_EQ(tscr[44], 1);
    EXPECT_EQ(I32(tscr, 28), -1) << "no network mission";
    EXPECT_EQ(I32(tscr, 32), -1);
    EXPECT_EQ(g_sent[0].nUnreliable, 0);
    // Sends the message back in with different values, to show the handler writes every field into
    // the team manager and map control.
    std::vector<uint8_t> got = tscr;
    PutI32(got, 8, 4);
    PutI32(got, 12, 6);
    PutI32(got, 16, 5);
    PutI32(got, 20, 99);
    got[44] = 0;
    Deliver(NetManager_TeamScoreHandler, 0, got);
    EXPECT_EQ(TeamManager_GetScore(0), 4);
    EXPECT_EQ(TeamManager_GetScore(1), 6);
    EXPECT_EQ(control->nRoundsPlayed, 5);
    EXPECT_EQ(control->nMapEndTime, 99);
    EXPECT_EQ(control->isLoading, 0);
    // Receiving a score message also marks the map state as valid.
    EXPECT_EQ(control->isStateValid, 1);
    QTask_Delete(&control->tQTask);
    MapControl_Close();
}

TEST_F(TrafficTest, PlayerListShowsEachMember) {
    // The server's own record is shown with a star after its id.
    Player(0)->tStats.nPing = 0;
    NetworkClient* p = Player(7, 0, 250);
    std::snprintf(p->zName, sizeof p->zName, "Bot7");
    p->tStats.nPing = 45;
    NetManager_LogClients();
    EXPECT_TRUE(LogHas("--Players\n"));
    EXPECT_TRUE(LogHas("[0]*Bot["));
    EXPECT_TRUE(LogHas("[7] Bot7["));
    // The ping is printed zero-padded to three digits.
    EXPECT_TRUE(LogHas("   [045][0.0][0]m ["));
    EXPECT_TRUE(LogHas("gout[0] gin[0] b[250]\n"));
}

TEST_F(TrafficTest, UnusedIdsBoundLongAgoGoBackToThePool) {
    int32_t params[7] = {0, 0, 0, 0, 0, 5000, 6000};
    NetworkServer* server = Server_New(&Manager()->tQTask, params);
    ASSERT_NE(server, nullptr);
    Server_InitNIDPool(server);
    // Drains the pool: ids 1 to 34 come out in order.
    for (int32_t id = 1; id <= 34; ++id) ASSERT_EQ(Server_PopFreeNID(), id);  // every id handed out
    Player(3);
    // Recycling looks back one second at least: the clock stands past it.
    Timer_SetReadFn([] { return 5000; });
    NetworkAddress a{};
    const uint8_t octets[4] = {127, 0, 0, 1};
    Network_MakeAddress(&a, octets, 30000);
    ASSERT_EQ(Network_AddIDItem(3, &a), 1);
    Network_MakeAddress(&a, octets, 30001);
    ASSERT_EQ(Network_AddIDItem(4, &a), 1);
    Network_GetIDItemFromID(3)->nTime -= 1100;
    Network_GetIDItemFromID(4)->nTime -= 1100;
    NetManager_RetrieveUnusedNetworkIDs(Manager(), 1);
    // Id 3 is still held by a player record, so it stays bound.
    EXPECT_TRUE(Network_GetIDItemFromID(3)) << "held by a record";
    EXPECT_FALSE(Network_GetIDItemFromID(4));
    EXPECT_EQ(Server_PopFreeNID(), 4) << "back in the pool, and nothing else";
    // Only id 4 returned to the pool; the next pop finds it empty.
    EXPECT_EQ(Server_PopFreeNID(), -1);
    // Releases the ID items this test added.
    Network_FreeIDList();
}

}  // namespace
