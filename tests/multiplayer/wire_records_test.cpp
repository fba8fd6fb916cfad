// The session's wire records byte for byte: the settings record, CRPL and
// INIT. Each fixture is written and compared with the exact bytes, then read
// back; time stamps the session clock sets are checked apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/network/network.h"
#include "multiplayer/server.h"

namespace {

// Bytes from hex pairs; spaces and line breaks are ignored.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    int32_t high = -1;
    for (const char* c = text; *c; ++c) {
        int32_t v;
        if (*c >= '0' && *c <= '9')
            v = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            v = *c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// Every field set to a value of its own; reserved bytes are not zero here and
// must travel as zero.
ServerSettings SettingsFixture() {
    ServerSettings s{};
    std::snprintf(s.zName, sizeof s.zName, "%s", "Golden Server");
    std::snprintf(s.zVersion, sizeof s.zVersion, "%s", "1.2.3b");
    s.acReserved0[0] = s.acReserved0[1] = 0xee;
    s.nMissionID = 0x11223344;
    s.isPassword = 1;
    s.nPlayers = 5;
    s.nMaxPlayers = 16;
    s.nObjective = 3;
    s.anTeamScore[0] = 254;
    s.anTeamScore[1] = 7;
    s.nLoadingHosts = 2;
    const uint8_t states[8] = {0, 1, 255, 255, 0, 255, 1, 255};
    std::memcpy(s.anObjectiveState, states, 8);
    s.nReserved1 = 0xee;
    const int32_t achievers[8] = {-1, 4, 0x01020304, -2, 33, -1, 6, 7};
    std::memcpy(s.anObjectiveAchiever, achievers, sizeof achievers);
    for (int32_t i = 0; i < 32; ++i) s.abTeamTerminals[i] = uint8_t(i * 3 + 1);
    for (int32_t i = 0; i < 32; ++i) s.anLevelTimers[i] = uint16_t(0xa000 + i * 0x0102);
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 4; ++j) s.aacLifts[i][j] = uint8_t(0xc0 + i * 4 + j);
    s.nMapRound = 9;
    s.nMapRoundLimit = -1;
    s.nTeamScoreLimit = 100;
    s.nReserved2 = 0xee;
    s.nObjectiveEndTime = -1;
    s.nMissionEndTime = 123456;
    s.nObjectiveTime = 20;
    s.nWarmUpEndTime = 0x7fffffff;
    s.nWarmUp = 30;
    s.nMapEndTime = -123;
    s.nMapTimeLimit = 1800000;
    s.nSpawnAreaID = 901;
    s.nSpawnTimer = 15;
    s.nSpawnCost = 250;
    s.isShop = 1;
    s.isTeamDamage = 0;
    s.isAutoBalance = 1;
    s.nReserved3 = 0xee;
    s.nSpecMode = 2;
    s.nTimeStamp = 0x55667788;
    s.nAutoKick = 120;
    s.nBombRepositionTime = 45;
    s.isForceFirstSpec = 1;
    std::memset(s.acReserved4, 0xee, 3);
    s.nSpawnSafeTime = 3;
    s.isSniperRifles = 1;
    std::memset(s.acReserved5, 0xee, 3);
    return s;
}

// The fixture as the record's 364 bytes.
const char* const kSettingsBytes =
    "476f6c64656e2053657276657200000000000000000000000000000000000000"  // 0: name
    "0000000000000000000000000000000000000000000000000000000000000000"
    "312e322e336200000000"  // 64: version
    "0000"  // 74: reserved
    "44332211"  // 76: mission id
    "01051003fe0702"  // 80: password, players, max, objective, scores, loading
    "0001ffff00ff01ff"  // 87: objective states
    "00"  // 95: reserved
    "ffffffff0400000004030201feffffff21000000ffffffff0600000007000000"  // 96: achievers
    "0104070a0d101316191c1f2225282b2e3134373a3d404346494c4f5255585b5e"  // 128: terminals
    "00a002a104a206a308a40aa50ca60ea710a812a914aa16ab18ac1aad1cae1eaf"  // 160: level timers
    "20b022b124b226b328b42ab52cb62eb730b832b934ba36bb38bc3abd3cbe3ebf"
    "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"  // 224: lifts
    "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"
    "09ff6400"  // 288: round, round limit, score limit, reserved
    "ffffffff40e2010014000000ffffff7f1e00000085ffffff40771b0085030000"  // 292: end times, limits, spawn area
    "0f000000fa000000"  // 324: spawn timer, spawn cost
    "01000100"  // 332: shop, team damage, auto-balance, reserved
    "0200000088776655780000002d000000"  // 336: spectator mode, time stamp, auto kick, bomb time
    "01000000"  // 352: force first spectator, reserved
    "03000000"  // 356: spawn safe time
    "01000000";  // 360: sniper rifles, reserved

// The fixture as read back: reserved bytes zero.
ServerSettings SettingsReadBack() {
    ServerSettings s = SettingsFixture();
    s.acReserved0[0] = s.acReserved0[1] = 0;
    s.nReserved1 = s.nReserved2 = s.nReserved3 = 0;
    std::memset(s.acReserved4, 0, 3);
    std::memset(s.acReserved5, 0, 3);
    return s;
}

TEST(WireRecordsTest, SettingsRecordIsWrittenAndReadByteForByte) {
    const ServerSettings fixture = SettingsFixture();
    std::vector<uint8_t> wire(SERVERSETTINGS_SIZE, 0xaa);
    NetManager_WriteServerSettings(&fixture, wire.data());
    EXPECT_EQ(wire, Hex(kSettingsBytes));
    ServerSettings read;
    std::memset(&read, 0x5a, sizeof read);
    NetManager_ReadServerSettings(wire.data(), &read);
    const ServerSettings expected = SettingsReadBack();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
    std::vector<uint8_t> again(SERVERSETTINGS_SIZE, 0);
    NetManager_WriteServerSettings(&read, again.data());
    EXPECT_EQ(again, wire);
}

// Texts that fill their field are cut to leave the terminator, both ways.
TEST(WireRecordsTest, SettingsTextsAreAlwaysTerminated) {
    ServerSettings full{};
    std::memset(full.zName, 'n', sizeof full.zName);
    std::memset(full.zVersion, 'v', sizeof full.zVersion);
    std::vector<uint8_t> wire(SERVERSETTINGS_SIZE, 0);
    NetManager_WriteServerSettings(&full, wire.data());
    EXPECT_EQ(wire[62], 'n');
    EXPECT_EQ(wire[63], 0);
    EXPECT_EQ(wire[72], 'v');
    EXPECT_EQ(wire[73], 0);
    const std::vector<uint8_t> ones(SERVERSETTINGS_SIZE, 0xff);
    ServerSettings read;
    NetManager_ReadServerSettings(ones.data(), &read);
    EXPECT_EQ(std::strlen(read.zName), 63u);
    EXPECT_EQ(std::strlen(read.zVersion), 9u);
    EXPECT_EQ(read.nMapRoundLimit, -1);
    EXPECT_EQ(read.nSpawnAreaID, -1);
    EXPECT_EQ(read.anLevelTimers[31], 0xffff);
    EXPECT_EQ(read.nReserved3, 0);
}

struct Sent {
    int32_t nDestination;
    std::vector<uint8_t> abMessage;
};
std::vector<Sent> g_sent;
void ObserveSend(int32_t destination, int32_t /*sender*/, int32_t /*unreliable*/, const uint8_t* message,
                 int32_t size) {
    g_sent.push_back({destination, std::vector<uint8_t>(message, message + size)});
}

// A newcomer's CRPL: id 4, team 0, current weapon 77, weapons and rounds of
// their own per category, zoom 0.5, alive, announced, bandwidth 300, name
// "Newcomer", model "vaq3_2"; reserved bytes zero.
const char* const kNewcomerCreatePlayer =
    "4c505243"  // 0: code
    "00000000"  // 4: time stamp
    "04000000"  // 8: id
    "00000000"  // 12: team
    "0000000000000000"  // 16: reserved
    "4d000000"  // 24: current weapon
    "6400000065000000660000006700000068000000690000006a0000006b000000"  // 28: weapon per category
    "6c0000006d0000006e0000006f00000070000000"
    "0000000001000000020000000300000004000000050000000600000007000000"  // 80: rounds per category
    "08000000090000000a0000000b0000000c000000"
    "0000003f"  // 132: zoom
    "0001"  // 136: dead, announce
    "0000"  // 138: reserved
    "2c010000"  // 140: bandwidth
    "4e6577636f6d6572000000000000000000000000000000000000000000000000"  // 144: name
    "0000000000000000000000000000000000000000000000000000000000000000"
    "766171335f3200000000000000000000";  // 208: model

// The server's CRPL about a present player without a body: dead, not
// announced, no weapons, zoom 1.0.
const char* const kPresentCreatePlayer =
    "4c505243"  // 0: code
    "00000000"  // 4: time stamp
    "03000000"  // 8: id
    "01000000"  // 12: team
    "0000000000000000"  // 16: reserved
    "ffffffff"  // 24: current weapon
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"  // 28: weapon per category
    "ffffffffffffffffffffffffffffffffffffffff"
    "0000000000000000000000000000000000000000000000000000000000000000"  // 80: rounds per category
    "0000000000000000000000000000000000000000"
    "0000803f"  // 132: zoom
    "0100"  // 136: dead, announce
    "0000"  // 138: reserved
    "4d000000"  // 140: bandwidth
    "50726573656e7400000000000000000000000000000000000000000000000000"  // 144: name
    "0000000000000000000000000000000000000000000000000000000000000000"
    "766171315f3100000000000000000000";  // 208: model

class WireSessionTest : public testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        vaq2test::OpenChain();
        NetManager_SetSendObserver(ObserveSend);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
    }
    void TearDown() override {
        QTask_Delete(ptRoot_);
        if (ptLevel_) QTask_Delete(ptLevel_);
        NetManager_SetSendObserver(nullptr);
        vaq2test::CloseChain();
    }
    // The message arrives from sender as a guaranteed game message.
    static void Receive(int32_t sender, const std::vector<uint8_t>& message) {
        std::vector<uint8_t> envelope(8, 0);
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, uint32_t(-1));
        envelope.insert(envelope.end(), message.begin(), message.end());
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
    }
    // The messages with that code sent to destination.
    static std::vector<std::vector<uint8_t>> SentTo(int32_t destination, const char (&code)[5]) {
        std::vector<std::vector<uint8_t>> out;
        for (const Sent& s : g_sent)
            if (s.nDestination == destination && s.abMessage.size() >= 4 &&
                Network_ReadI32LE(s.abMessage.data()) == NetManager_Code(code))
                out.push_back(s.abMessage);
        return out;
    }
    // The message's time stamp lies within the clock readings around it; it
    // is then zeroed for the byte comparison.
    static void CheckStamp(std::vector<uint8_t>* m, int32_t at, int32_t before, int32_t after) {
        const int32_t stamp = Network_ReadI32LE(m->data() + at);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        Network_WriteI32LE(m->data() + at, 0);
    }
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
    QTask* ptLevel_ = nullptr;
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

// On the server a newcomer's CRPL is relayed unchanged but for the time
// stamp, and for team and model when it asked for the fuller team; the
// newcomer gets a CRPL about each present player, then INIT with the settings
// record as the info reply carries it; its own record is read from the message.
TEST_F(WireSessionTest, ServerRelaysWritesAndReadsCreatePlayer) {
    NetManager_SetLocalNetworkID(0);
    Server_New(ptManager_, nullptr);
    NetworkClientParams present{};
    present.nNetworkID = 3;
    present.nTeam = 1;  // so the fair team is 0
    present.zName = "Present";
    present.zSideName = "Vevivadora";
    std::snprintf(present.zModelName, sizeof present.zModelName, "%s", "vaq1_1");
    present.nBandwidth = 77;
    ASSERT_NE(Client_New(ptManager_, &present), nullptr);
    // The newcomer gets a body, which carries its zoom and dead flag.
    ptLevel_ = Level_New(nullptr);
    QTask_NewFn(ptLevel_, Level_GetDynamicQTaskType(), nullptr);
    char fairModel[16] = {};
    NetManager_GetTeamModelName(fairModel, sizeof fairModel, 0, 0, 1);

    for (const int32_t requested : {0, 1}) {
        SCOPED_TRACE(requested);
        g_sent.clear();
        std::vector<uint8_t> crpl = Hex(kNewcomerCreatePlayer);
        ASSERT_EQ(crpl.size(), 224u);
        Network_WriteI32LE(crpl.data() + 12, requested);
        const int32_t before = NetManager_GetTimer();
        Receive(4, crpl);
        const int32_t after = NetManager_GetTimer();

        std::vector<uint8_t> expected = crpl;
        const char* model = "vaq3_2";
        if (requested != 0) {
            Network_WriteI32LE(expected.data() + 12, 0);
            std::memset(expected.data() + 208, 0, 16);
            std::memcpy(expected.data() + 208, fairModel, std::strlen(fairModel));
            model = fairModel;
        }
        std::vector<std::vector<uint8_t>> relayed = SentTo(3, "CRPL");
        ASSERT_EQ(relayed.size(), 1u);
        CheckStamp(&relayed[0], 4, before, after);
        EXPECT_EQ(relayed[0], expected);

        std::vector<std::vector<uint8_t>> about = SentTo(4, "CRPL");
        ASSERT_EQ(about.size(), 1u);
        CheckStamp(&about[0], 4, before, after);
        EXPECT_EQ(about[0], Hex(kPresentCreatePlayer));

        std::vector<std::vector<uint8_t>> init = SentTo(4, "INIT");
        ASSERT_EQ(init.size(), 1u);
        ASSERT_EQ(init[0].size(), 376u);
        CheckStamp(&init[0], 4, before, after);
        EXPECT_EQ(std::vector<uint8_t>(init[0].begin(), init[0].begin() + 12), Hex("54494e49 00000000 00000000"));
        EXPECT_EQ(std::memcmp(init[0].data() + 12, NetManager_GetServerSettingsWire(), SERVERSETTINGS_SIZE), 0);

        NetworkClient* newcomer = NetManager_GetClientFromNetworkID(4);
        ASSERT_NE(newcomer, nullptr);
        EXPECT_EQ(newcomer->nTeam, 0);
        EXPECT_STREQ(newcomer->zName, "Newcomer");
        EXPECT_STREQ(newcomer->zModelName, model);
        EXPECT_EQ(newcomer->tStats.nBandwidth, 300);
        QTask* body = Client_GetHuman(newcomer);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(Human_Get(body)->ptHumanView, nullptr);
        EXPECT_EQ(HumanView_Get(Human_Get(body)->ptHumanView)->vFOV, 0.5f);
        EXPECT_EQ(HumanView_Get(Human_Get(body)->ptHumanView)->isZoomMode, 1);
        EXPECT_EQ(Human_Get(body)->isDead, 0);
        QTask_Delete(&newcomer->tQTask);
    }
}

// A client takes INIT's settings record whole (reserved bytes zero).
TEST_F(WireSessionTest, ClientReadsInitByteForByte) {
    NetManager_SetLocalNetworkID(5);
    std::vector<uint8_t> init = Hex("54494e49 00000000 00000000");
    const std::vector<uint8_t> record = Hex(kSettingsBytes);
    init.insert(init.end(), record.begin(), record.end());
    ASSERT_EQ(init.size(), 376u);
    Receive(0, init);
    const ServerSettings expected = SettingsReadBack();
    EXPECT_EQ(std::memcmp(NetManager_GetActiveSettngs(), &expected, sizeof expected), 0);
}

}  // namespace
