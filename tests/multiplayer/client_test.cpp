// The client record's own rules: the spawn price over the time since death,
// for attackers, defenders and team killers; the chat input line; and the
// session settings a joining client applies from INIT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/debugconsole.h"
#include "foundation/keyboardbuffer.h"
#include "foundation/networkinfo.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "game/config.h"
#include "level/inputport.h"
#include "level/level.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "humans/human.h"
#include "multiplayer/netmission.h"
#include "multiplayer/server.h"
#include "multiplayer/network/network.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/teammanager.h"
#include "ui/menu/keyinterface.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "common/still_clock.h"

namespace {

struct Sent {
    int32_t nDestination;
    int32_t nSender;
    std::vector<uint8_t> abMessage;
};
std::vector<Sent> g_sent;
std::vector<std::string> g_calls;
void ObserveSend(int32_t destination, int32_t sender, int32_t /*unreliable*/, const uint8_t* message, int32_t size) {
    g_sent.push_back({destination, sender, std::vector<uint8_t>(message, message + size)});
}
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// What the feed writes to the multiplayer log, kept without its stamp.
void ObserveLog(const char* line) {
    if (line && std::strlen(line) > 11) g_calls.emplace_back("log " + std::string(line + 11));
}
bool Called(const std::string& call) {
    for (const std::string& c : g_calls)
        if (c == call) return true;
    return false;
}

uint64_t ButtonOf(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i) {
        const ActionEntry& a = Config_atInputButton[i];
        if (std::strcmp(a.zName, name) == 0) return uint64_t(a.uiButtonLow) | (uint64_t(a.uiButtonHigh) << 32);
    }
    return 0;
}

class ClientTest : public testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        g_calls.clear();
        vaq2test::OpenChain();
        NetManager_SetSendObserver(ObserveSend);
        CallTrace_SetReader(ObserveCall);
        NetManager_SetLogObserver(ObserveLog);
        KeyInterface_Open();  // the chat reads the typed keys through the ring's link
        KeyInterface_FlushBuffer();
        InputPort_atInputPort[0].tInput.uiCurrent = InputPort_atInputPort[0].tInput.uiPrevious = 0;
        *NetManager_GetActiveSettngs() = ServerSettings{};
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);
    }
    void TearDown() override {
        Timer_SetReadFn(nullptr);
        QTask_Delete(ptRoot_);
        KeyInterface_FlushBuffer();
        KeyInterface_Close();
        InputPort_atInputPort[0].tInput.uiCurrent = InputPort_atInputPort[0].tInput.uiPrevious = 0;
        CallTrace_SetReader(nullptr);
        NetManager_SetLogObserver(nullptr);
        NetManager_SetSendObserver(nullptr);
        vaq2test::CloseChain();
    }
    // One tick of the player's buttons: the button goes down (or stays up).
    static void Press(uint64_t button) {
        Input& in = InputPort_atInputPort[0].tInput;
        in.uiPrevious = in.uiCurrent;
        in.uiCurrent = button;
    }
    // Types the keys, one per tick.
    static void Type(NetworkClient* c, const std::vector<int32_t>& keys) {
        for (int32_t k : keys) {
            KeyInterface_AddKeyToBuffer(k);
            Press(0);
            Client_UpdateTalk(c);
        }
    }
    static std::vector<int32_t> Keys(const std::string& text) { return std::vector<int32_t>(text.begin(), text.end()); }
    // The CHAT messages sent.
    static std::vector<const Sent*> Chats() {
        std::vector<const Sent*> out;
        for (const Sent& s : g_sent)
            if (s.abMessage.size() == size_t(CLIENT_CHAT_SIZE) &&
                int32_t(Network_ReadU32LE(s.abMessage.data())) == NetManager_Code("CHAT"))
                out.push_back(&s);
        return out;
    }
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name, int32_t flags = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = flags;
        params.zName = name;
        return Client_New(ptManager_, &params);
    }

    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
};

// The price falls from the full price to 0 over the free time, rounded down
// to a multiple of 50; a defender's full price is the attacker's x 0.7 in
// single precision, truncated (1000 gives 699, 2000 gives 1399).
TEST_F(ClientTest, SpawnPriceFallsOverTheFreeTime) {
    // The clock stands still, so the price is read at the row's time since
    // death: most rows sit 15 to 20 ms before the price steps down.
    vaq2test::HoldClockStill();
    const int32_t defenders = NetMission_GetDefendingTeam();
    const int32_t attackers = 1 - defenders;
    const struct {
        const char* name;
        int32_t nCost;
        int32_t nTimer;  // seconds
        int32_t nTeam;
        int32_t nTeamKills;
        int32_t nDeaths;
        int32_t nSinceDeathMs;
        int32_t nPrice;
    } rows[] = {
        {"first spawn is free", 1000, 20, attackers, 0, 0, 0, 0},
        {"just died", 1000, 20, attackers, 0, 1, 0, 1000},
        {"half the free time", 1000, 20, attackers, 0, 1, 10000, 500},
        {"just before half", 1000, 20, attackers, 0, 1, 9990, 500},
        {"free time over", 1000, 20, attackers, 0, 1, 20001, 0},
        {"defender 699 rounds to 650", 1000, 20, defenders, 0, 1, 0, 650},
        {"defender 1399 rounds to 1350", 2000, 20, defenders, 0, 1, 0, 1350},
        {"defender at half the time", 1000, 20, defenders, 0, 1, 10000, 350},
        {"two team kills triple price", 1000, 20, attackers, 2, 1, 0, 3000},
        {"and the free time", 1000, 20, attackers, 2, 1, 30000, 1500},
        {"no cost", 0, 20, attackers, 0, 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerSettings* s = NetManager_GetActiveSettngs();
        s->nSpawnCost = row.nCost;
        s->nSpawnTimer = row.nTimer;
        NetworkClient* c = AddClient(3, row.nTeam, "A");
        c->nTeamKills = row.nTeamKills;
        c->tStats.nDeaths = row.nDeaths;
        c->nDeathTime = NetManager_GetTimer() - row.nSinceDeathMs;
        EXPECT_EQ(Client_CostToSpawn(c), row.nPrice);
        QTask_Delete(&c->tQTask);
    }
}

// Say-all and say-team: the button starts the line with its prompt, keys
// come one per tick, enter sends "name: text" to the server for everybody or
// for the player's team, shows it at once on a client machine, and ends the
// input with the say-all button held.
TEST_F(ClientTest, ChatInputSendsTheTypedLineToTheServer) {
    NetManager_SetLocalNetworkID(5);
    NetworkClient* me = AddClient(5, 1, "Me", CLIENT_FLAG_LOCAL);
    const struct {
        const char* button;
        const char* prompt;
        int32_t nTeam;
    } rows[] = {{"Say", "mp/SAY_ALL", -1}, {"TeamSay", "mp/SAY_TEAM", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        g_sent.clear();
        g_calls.clear();
        Press(ButtonOf(row.button));
        ASSERT_NE(ButtonOf(row.button), 0u);
        Client_UpdateTalk(me);
        const std::string prompt = Config_GetLocalizedString(row.prompt);
        EXPECT_EQ(std::string(me->zChat), prompt);
        EXPECT_EQ(me->nChatLength, int32_t(prompt.size()));
        // Held down, the button starts nothing more.
        Press(ButtonOf(row.button));
        Client_UpdateTalk(me);
        Type(me, Keys("hix"));
        Type(me, {KEYINTERFACE_BACKSPACE});
        EXPECT_EQ(std::string(me->zChat), prompt + "hi");
        EXPECT_TRUE(g_sent.empty());
        Type(me, {KEYINTERFACE_ENTER});
        const auto chats = Chats();
        ASSERT_EQ(chats.size(), 1u);
        EXPECT_EQ(chats[0]->nDestination, 0);
        EXPECT_EQ(chats[0]->nSender, 5);
        EXPECT_STREQ(reinterpret_cast<const char*>(chats[0]->abMessage.data() + 8), "Me: hi\n");
        EXPECT_EQ(int32_t(Network_ReadU32LE(chats[0]->abMessage.data() + 264)), row.nTeam);
        EXPECT_EQ(int32_t(Network_ReadU32LE(chats[0]->abMessage.data() + 268)), 0);
        EXPECT_TRUE(Called("log Me: hi\n"));
        EXPECT_EQ(me->isSayAllActive + me->isSayTeamActive, 0);
        EXPECT_EQ(me->nChatLength, 0);
        const Input& in = InputPort_atInputPort[0].tInput;
        EXPECT_NE(in.uiCurrent & ButtonOf("Say"), 0u);
        EXPECT_NE(in.uiPrevious & ButtonOf("Say"), 0u);
    }
}

// The line stops growing after 191 characters; escape, and enter or
// backspace with nothing typed, cancel without sending; nothing is read while
// another owner holds the keyboard.
TEST_F(ClientTest, ChatInputIsBoundedAndCancels) {
    NetManager_SetLocalNetworkID(5);
    NetworkClient* me = AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    const auto start = [me] {
        Press(0);
        Client_UpdateTalk(me);
        Press(ButtonOf("Say"));
        Client_UpdateTalk(me);
    };
    start();
    Type(me, std::vector<int32_t>(300, 'a'));
    EXPECT_EQ(me->nChatLength, 191);
    EXPECT_EQ(std::strlen(me->zChat), 191u);
    Type(me, {KEYINTERFACE_ESCAPE});
    EXPECT_EQ(me->isSayAllActive, 0);
    EXPECT_TRUE(Called("log " + std::string(Config_GetLocalizedString("mp/MESSAGE_CANCELED"))));

    for (int32_t key : {KEYINTERFACE_ENTER, KEYINTERFACE_BACKSPACE}) {
        SCOPED_TRACE(key);
        start();
        ASSERT_EQ(me->isSayAllActive, 1);
        Type(me, {key});
        EXPECT_EQ(me->isSayAllActive, 0);
    }
    EXPECT_TRUE(Chats().empty());

    // Another owner of the keyboard: the button starts nothing.
    const int32_t handle = KeyboardBuffer_Acquire();
    start();
    EXPECT_EQ(me->isSayAllActive, 0);
    KeyboardBuffer_Release(handle);
    start();
    EXPECT_EQ(me->isSayAllActive, 1);
    // A mode change cancels the local player's input.
    NetManager_SetMode(NetManager_GetMode());
    EXPECT_EQ(me->isSayAllActive, 0);
}

// A joining client takes the round from INIT: scores, the active spawn area
// (only a spawn area of its level), and goes to spawn selection.
TEST_F(ClientTest, InitGivesTheJoiningClientTheRunningRound) {
    NetManager_SetLocalNetworkID(5);
    QTask* area = QTask_NewFn(ptRoot_, SpawnArea_GetQTaskType(), nullptr);
    Level_DefineQTaskID(901, area);
    Level_DefineQTaskID(902, ptRoot_);  // no spawn area
    for (const int32_t sent : {901, 902, -1}) {
        SCOPED_TRACE(sent);
        SpawnArea_SetActiveAreaTask(nullptr);
        ServerSettings settings{};
        settings.nMaxPlayers = 16;
        settings.nObjective = 255;
        settings.anTeamScore[0] = 3;
        settings.anTeamScore[1] = 2;
        for (uint8_t& o : settings.anObjectiveState) o = 255;
        settings.nSpawnAreaID = sent;
        settings.nObjectiveEndTime = settings.nMissionEndTime = settings.nWarmUpEndTime = -1;
        std::vector<uint8_t> envelope(8 + 12 + SERVERSETTINGS_SIZE, 0);
        Network_WriteU32LE(envelope.data() + 8, uint32_t(NetManager_Code("INIT")));
        NetManager_WriteServerSettings(&settings, envelope.data() + 20);
        NetManager_GetManager()->isForceSpawnMode = 0;
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
        EXPECT_EQ(TeamManager_GetScore(0), 3);
        EXPECT_EQ(TeamManager_GetScore(1), 2);
        EXPECT_EQ(SpawnArea_GetActiveAreaTask(), sent == 901 ? area : nullptr);
        EXPECT_EQ(NetManager_GetManager()->isForceSpawnMode, 1);
        EXPECT_EQ(NetManager_GetActiveSettngs()->nSpawnAreaID, sent);
    }
    Level_ClearQTaskID(901);
    Level_ClearQTaskID(902);
}

// The server's settings carry the round only while it runs: before, the
// scores read 255 and the spawn area -1.
TEST_F(ClientTest, TheServersSettingsCarryTheRoundOnceItRuns) {
    QTask* area = QTask_NewFn(ptRoot_, SpawnArea_GetQTaskType(), nullptr);
    Level_DefineQTaskID(901, area);
    SpawnArea_SetActiveAreaTask(area);
    TeamManager_SetScore(0, 4);
    TeamManager_SetScore(1, 1);
    NetManager_SetStartGameStatus(0);
    NetManager_UpdateServerSettings();
    ServerSettings* s = NetManager_GetActiveSettngs();
    EXPECT_EQ(s->anTeamScore[0], 255);
    EXPECT_EQ(s->nSpawnAreaID, -1);
    EXPECT_EQ(s->nObjective, 255);
    NetManager_SetStartGameStatus(1);
    NetManager_UpdateServerSettings();
    EXPECT_EQ(s->anTeamScore[0], 4);
    EXPECT_EQ(s->anTeamScore[1], 1);
    EXPECT_EQ(s->nSpawnAreaID, 901);
    NetManager_SetStartGameStatus(0);
    SpawnArea_SetActiveAreaTask(nullptr);
    Level_ClearQTaskID(901);
}

// A newcomer learns what each present player carries: per category the
// first enabled weapon and its rounds, and the weapon in hand.
TEST_F(ClientTest, APresentPlayersCrplCarriesHisWeapons) {
    vaq2test::WeaponDefs defs;
    // Ids from 7 on, so that no id is 0.
    for (int32_t i = 0; i < 7; ++i) defs.AddWeapon(("WEAPON_ID_FILLER" + std::to_string(i)).c_str(), "", 0, 0);
    const WeaponType* glock = defs.AddWeapon("WEAPON_ID_GLOCK", "Glock", 2, 1);
    defs.AddWeapon("WEAPON_ID_KNIFE", "Knife", 0, 3);
    WeaponType* m16 = defs.AddWeapon("WEAPON_ID_M16", "M16", 3, 0);
    ASSERT_EQ(glock->iWeaponID, 7);
    ASSERT_EQ(m16->iWeaponID, 9);
    Server_New(ptManager_, nullptr);
    // The bodies live in the level's dynamic branch.
    QTask* level = Level_New(nullptr);
    QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    NetworkClient* present = AddClient(3, 0, "Present");
    QTask* body = Client_GetHuman(present);
    ASSERT_NE(body, nullptr);
    WeaponHandler* inventory = Weapon_New(body);
    ASSERT_NE(inventory, nullptr);
    Human_Get(body)->ptWeapon = inventory;
    Weapon_EnableWeaponType(inventory, "WEAPON_ID_GLOCK", 1);
    Weapon_EnableWeaponType(inventory, "WEAPON_ID_M16", 1);
    Weapon_GetWeaponTypeItemFromWeaponType(inventory, m16)->anClip[0] = 25;
    Weapon_Activate(inventory, "WEAPON_ID_M16", 0);

    std::vector<uint8_t> envelope(8 + 224, 0);
    Network_WriteU32LE(envelope.data(), 4);
    Network_WriteU32LE(envelope.data() + 4, uint32_t(-1));
    uint8_t* crpl = envelope.data() + 8;
    Network_WriteU32LE(crpl, uint32_t(NetManager_Code("CRPL")));
    Network_WriteU32LE(crpl + 8, 4);
    std::memcpy(crpl + 144, "Newcomer", 8);
    NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));

    const Sent* about = nullptr;
    for (const Sent& sent : g_sent)
        if (sent.nDestination == 4 && sent.abMessage.size() == 224u &&
            int32_t(Network_ReadU32LE(sent.abMessage.data())) == NetManager_Code("CRPL") &&
            Network_ReadU32LE(sent.abMessage.data() + 8) == 3)
            about = &sent;
    ASSERT_NE(about, nullptr);
    const uint8_t* m = about->abMessage.data();
    const auto word = [m](int32_t at) { return int32_t(Network_ReadU32LE(m + at)); };
    EXPECT_EQ(word(24), 9) << "weapon in hand";
    for (int32_t k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(word(28 + 4 * k), k == 2 ? 7 : k == 3 ? 9 : -1);
        const WeaponItem* glock = Weapon_GetWeaponTypeItemFromWeaponType(inventory, "WEAPON_ID_GLOCK");
        EXPECT_EQ(word(80 + 4 * k), k == 3 ? 25 : k == 2 ? glock->anClip[0] : 0);
    }
    QTask_Delete(ptManager_);
    ptManager_ = nullptr;
    QTask_Delete(level);
}

std::string g_console;
void ObserveConsole(const char* text, intptr_t /*context*/) { g_console += text; }

// The per-client line of the frame-information console: the priority letter
// (N on a server without a player of its own, - for this machine's player)
// and the client's high and low send intervals.
TEST_F(ClientTest, DebugLineShowsPriorityAndSendIntervals) {
    NetworkClient* remote = AddClient(3, 0, "Remote");
    remote->tStats.nBandwidth = 100;
    NetworkClient* local = AddClient(7, 0, "Local", CLIENT_FLAG_LOCAL);
    local->tStats.nBandwidth = 0;
    const int32_t console = NetworkInfo_GetFrameInfoConsoleID();
    ASSERT_TRUE(DebugConsole_IsConsoleIDValid(console));
    DebugConsole_PushActiveConsole(console);
    DebugConsole_RegisterPrintCallback(ObserveConsole, 0);
    DebugConsole_PopActiveConsole();
    g_console.clear();
    Client_PrintToConsole(remote);
    Client_PrintToConsole(local);
    DebugConsole_PushActiveConsole(console);
    DebugConsole_RemovePrintCallback();
    DebugConsole_PopActiveConsole();
    EXPECT_NE(g_console.find("R:N[3]Remote:[pdt= -1 ms]"), std::string::npos) << g_console;
    EXPECT_NE(g_console.find("[b 100 " + std::to_string(Client_GetHighDelay(remote)) + "-" +
                             std::to_string(Client_GetLowDelay(remote)) + "]\n"),
              std::string::npos)
        << g_console;
    EXPECT_NE(g_console.find("L:-[7]Local:[posdt= -1 ms][b 0 30-450]\n"), std::string::npos) << g_console;
}

}  // namespace

// Clients are found by id as they are made, deleted and moved: the first in
// the manager's order answers for an id two hold.
TEST_F(ClientTest, ClientsAreFoundByIdAsTheyComeGoAndMove) {
    NetworkClient* a = AddClient(3, 0, "A");
    NetworkClient* b = AddClient(4, 1, "B");
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), a);
    EXPECT_EQ(NetManager_GetClientFromNetworkID(4), b);
    for (int32_t id : {5, -1, 1000}) EXPECT_EQ(NetManager_GetClientFromNetworkID(id), nullptr) << id;
    QTask_Delete(&a->tQTask);
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), nullptr);
    NetworkClient* c = AddClient(3, 1, "C");
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), c);
    NetworkClient* d = AddClient(3, 0, "D");
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), c);
    QTask_InsertBeforeQTask(&d->tQTask, &c->tQTask);
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), d);
    QTask_ChangeParent(&d->tQTask, ptRoot_);
    EXPECT_EQ(NetManager_GetClientFromNetworkID(3), c);
    QTask_Delete(&d->tQTask);
}
