// The game-message handlers of the client records and of the server record:
// kill texts, kill scores and money, chat routing. Each test opens the
// start-up chain and creates a network manager with client records (and the
// server record on a server) under a root task; messages enter through the
// manager's dispatch as a received envelope would.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "game_message.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "foundation/calltrace.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/server.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"

namespace {

// One server send as the send observer saw it: where it went, whose id it carried as sender, the
// unreliable flag, and a copy of its bytes.
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    int32_t isUnreliable;
    std::vector<uint8_t> abMessage;
};
// Sends in the order the server made them. SetUp clears it, and tests clear it again before a step
// so that Destinations() reflects that step alone.
std::vector<Sent> g_sent;
// One line a client record handed to the display: its message class, its text key and its text.
struct Shown {
    int32_t nClass;
    std::string zKey;  // empty for a chat line
    std::string zText;
};
// Displayed lines in arrival order, filled by ObserveShown.
std::vector<Shown> g_shown;
// Log lines with their bracketed prefix removed, so tests compare only the text after "] ".
std::vector<std::string> g_log;
// Names passed to the call-trace reader, in call order.
std::vector<std::string> g_calls;
void ObserveCall(const char* call) { g_calls.emplace_back(call); }

// Copies size bytes out of message, so each record keeps its own bytes after the call returns.
void ObserveSend(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message, int32_t size) {
    g_sent.push_back({destination, sender, unreliable, std::vector<uint8_t>(message, message + size)});
}
// A null key is stored as an empty string, which is how a chat line (no key) shows up in Shown.
void ObserveShown(int32_t messageClass, const char* key, const char* text) {
    g_shown.push_back({messageClass, key ? key : "", text});
}
// Keeps what follows the first "] ", so "[net] hello" is stored as "hello". A line without "] " is
// stored whole.
void ObserveLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}
// Exact match against a stripped log line, so an expected line must include any trailing "\n".
bool Logged(const std::string& line) {
    for (const std::string& l : g_log)
        if (l == line) return true;
    return false;
}

using Message = vaq2test::GameMessage;

// Builds a KILL game message whose fields start at byte 8: attacker id, victim id, body part, kind
// and weapon as 32-bit values, then the spawn-kill byte at 28. The defaults are part 0, kind 0,
// weapon -1 and no spawn kill.
Message Kill(int32_t attacker, int32_t victim, int32_t part = 0, int32_t kind = 0, int32_t weapon = -1,
             uint8_t spawnKill = 0) {
    Message m("KILL", CLIENT_KILL_SIZE);
    m.Put(8, attacker).Put(12, victim).Put(16, part).Put(20, kind).Put(24, weapon).Byte(28, spawnKill);
    return m;
}

// Builds a CHAT message with the text field at byte 8, the team at 264 and the announce flag at
// 268. In these tests, team -1 addresses everybody.
Message Chat(const char* text, int32_t team, int32_t announce = 0) {
    Message m("CHAT", CLIENT_CHAT_SIZE);
    m.Text(8, text).Put(264, team).Put(268, announce);
    return m;
}

// Gives each test fresh capture buffers, a reset mode and settings, and a root task holding one
// network manager. Client and server records are created under that manager.
class HandlersTest : public testing::Test {
protected:
    // The captures are cleared before the chain opens. The observers are installed only after
    // OpenChain, so they are never set against a closed chain.
    void SetUp() override {
        g_sent.clear();
        g_shown.clear();
        g_log.clear();
        g_calls.clear();
        vaq2test::OpenChain();
        CallTrace_SetReader(ObserveCall);
        NetManager_SetLogObserver(ObserveLog);
        Server_SetSendObserver(ObserveSend);
        Client_SetMessageObserver(ObserveShown);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        NetManager_SetMode(0);
        // The root owns the manager and every record made under it. Deleting the root in TearDown
        // removes them all.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
    }
    // TearDown deletes the root while the observers are still set. It then resets the mode and
    // observers and closes the chain last, undoing SetUp in reverse order.
    void TearDown() override {
        QTask_Delete(ptRoot_);
        NetManager_SetMode(0);
        Client_SetMessageObserver(nullptr);
        Server_SetSendObserver(nullptr);
        CallTrace_SetReader(nullptr);
        NetManager_SetLogObserver(nullptr);
        vaq2test::CloseChain();
    }

    // This machine as the server (local id 0), with its server record.
    void BeServer() {
        // Local network id 0 is the server's id. Kill and pong messages "from the server" in these
        // tests use sender 0.
        NetManager_SetLocalNetworkID(0);
        Server_New(ptManager_, nullptr);
    }
    // Creates a client record under the manager with the given network id, team, flags and name.
    // CLIENT_FLAG_LOCAL marks this machine's player.
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name, int32_t flags = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = flags;
        params.zName = name;
        NetworkClient* c = Client_New(ptManager_, &params);
        c->nMoney = 0;  // the rows count money from an empty account
        return c;
    }
    // Dispatches the message as received from sender.
    static void Receive(int32_t sender, const Message& m) {
        // The envelope is an 8-byte header followed by the message bytes. The header holds the
        // sender id as a little-endian u32, then a second word of 1.
        std::vector<uint8_t> envelope(8 + m.b.size());
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, 1);
        std::memcpy(envelope.data() + 8, m.b.data(), m.b.size());
        // The manager routes the envelope by the message code to whichever client and server
        // handlers are registered.
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
    }
    // Destinations are in send order, and tests compare them with ordered vectors, so relay order
    // is part of what they check.
    static std::vector<int32_t> Destinations() {
        std::vector<int32_t> out;
        for (const Sent& s : g_sent) out.push_back(s.nDestination);
        return out;
    }

    // Members are constructed in declaration order, so dir_ exists before cwd_ reads its path.
    // Each test runs inside its own temporary directory.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
};

// ---- Kill texts ----

TEST(KillTextTest, KeyAndClassFollowTheKill) {
    // Each row pairs the facts of a kill with the text key and class it must produce. The rows
    // include cases where one fact wins over another: blown (kind 1) wins over the knife, and an
    // attacker's own spawn kill reads as a suicide.
    const struct {
        const char* name;
        ClientKillFacts facts;  // attacker, suicide, spawn kill, kind, part, knife, own side
        const char* zKey;
        int32_t nClass;
    } rows[] = {
        {"knife, head", {1, 0, 0, 0, 16, 1, 0}, "mp/was_stabbed", CLIENT_MESSAGE_KILL_OTHER},
        {"knife, leg", {1, 0, 0, 0, 1, 1, 1}, "mp/was_stabbed", CLIENT_MESSAGE_KILL_OWN},
        {"beaten", {1, 0, 0, 3, 16, 0, 0}, "mp/was_pummeled_to_death_by", CLIENT_MESSAGE_KILL_OTHER},
        {"blown wins over the knife", {1, 0, 0, 1, 16, 1, 0}, "mp/was_blown", CLIENT_MESSAGE_KILL_OTHER},
        {"head", {1, 0, 0, 0, 16, 0, 0}, "mp/was_shot_head", CLIENT_MESSAGE_KILL_OTHER},
        {"part 17", {1, 0, 0, 0, 17, 0, 0}, "mp/maimed", CLIENT_MESSAGE_KILL_OTHER},
        {"groin", {1, 0, 0, 0, 15, 0, 0}, "mp/was_shot_groin", CLIENT_MESSAGE_KILL_OTHER},
        {"back", {1, 0, 0, 0, 14, 0, 0}, "mp/was_shot_back", CLIENT_MESSAGE_KILL_OTHER},
        {"chest 12", {1, 0, 0, 0, 12, 0, 0}, "mp/was_shot_chest", CLIENT_MESSAGE_KILL_OTHER},
        {"chest 13", {1, 0, 0, 0, 13, 0, 1}, "mp/was_shot_chest", CLIENT_MESSAGE_KILL_OWN},
        {"arm 3", {1, 0, 0, 0, 3, 0, 0}, "mp/was_shot_arm", CLIENT_MESSAGE_KILL_OTHER},
        {"arm 11", {1, 0, 0, 0, 11, 0, 0}, "mp/was_shot_arm", CLIENT_MESSAGE_KILL_OTHER},
        {"leg 0", {1, 0, 0, 0, 0, 0, 0}, "mp/was_shot_leg", CLIENT_MESSAGE_KILL_OTHER},
        {"leg 8", {1, 0, 0, 0, 8, 0, 0}, "mp/was_shot_leg", CLIENT_MESSAGE_KILL_OTHER},
        {"suicide", {1, 1, 0, 0, 16, 0, 0}, "mp/suicided", CLIENT_MESSAGE_KILL_OWN},
        {"fall of his own", {1, 1, 0, 2, 0, 0, 0}, "mp/felldeath", CLIENT_MESSAGE_KILL_OWN},
        {"spawn kill", {1, 0, 1, 0, 16, 0, 0}, "mp/spawnkilled", CLIENT_MESSAGE_KILL_OWN},
        // A spawn kill flag without a killer: the death is told by its kind.
        {"spawn kill, nobody, kind 0", {0, 0, 1, 0, 16, 0, 0}, "mp/sentrygun", CLIENT_MESSAGE_KILL_OWN},
        {"spawn kill, nobody, kind 4", {0, 0, 1, 4, 16, 0, 0}, "mp/mine", CLIENT_MESSAGE_KILL_OWN},
        {"spawn kill of his own", {1, 1, 1, 0, 16, 0, 0}, "mp/suicided", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 0", {0, 0, 0, 0, 16, 0, 0}, "mp/sentrygun", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 1", {0, 0, 0, 1, 0, 0, 0}, "mp/blown", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 4", {0, 0, 0, 4, 0, 0, 0}, "mp/mine", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 5 (a mine field)", {0, 0, 0, 5, 0, 0, 0}, "mp/mine", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 2", {0, 0, 0, 2, 0, 0, 0}, "mp/felldeath", CLIENT_MESSAGE_KILL_OWN},
        {"nobody, kind 9", {0, 0, 0, 9, 0, 0, 0}, "mp/felldeath", CLIENT_MESSAGE_KILL_OWN},
    };
    // Streaming row.name into each expectation makes a failure name the row it came from.
    for (const auto& row : rows) {
        const ClientKillText k = Client_GetKillText(row.facts);
        EXPECT_STREQ(k.zKey, row.zKey) << row.name;
        EXPECT_EQ(k.nClass, row.nClass) << row.name;
    }
    // A knife kill's text names no weapon, while a beating (kind 3) names one. The part is the
    // same (5) in both calls.
    EXPECT_FALSE(Client_GetKillText({1, 0, 0, 0, 5, 1, 0}).isWeaponNamed);  // stabbed names no weapon
    EXPECT_TRUE(Client_GetKillText({1, 0, 0, 3, 5, 0, 0}).isWeaponNamed);
}

// ---- Kill scores and money on the server ----

TEST_F(HandlersTest, ServerKillScoresAndMoney) {
    BeServer();
    // The victim is always on team 0 and starts with 0 money. A non-suicide attacker starts with
    // 5000. Enemy kill: the attacker goes from 5000 to 5800 with +1 frag, and the victim ends with
    // 1000. A team kill and a spawn-protection kill end alike: the attacker has 1000, -1 frag and
    // one team kill.
    const struct {
        const char* name;
        int32_t nAttackerTeam;  // the victim is on team 0
        int32_t isSuicide;
        uint8_t isSpawnKill;
        int32_t nAttackerFrags, nAttackerMoney, nAttackerTeamKills, nVictimMoney;
    } rows[] = {
        {"enemy kill", 1, 0, 0, 1, 5800, 0, 1000},
        {"team kill", 0, 0, 0, -1, 1000, 1, 1000},
        {"spawn-protection kill of an enemy", 1, 0, 1, -1, 1000, 1, 1000},
        {"suicide", 0, 1, 0, 0, 0, 0, 0},
    };
    // Fresh records with ids 3, 4 and 5 are made for each row and deleted at its end, so the ids
    // can be reused by the next row.
    for (const auto& row : rows) {
        NetworkClient* victim = AddClient(3, 0, "Vic");
        // In the suicide row the victim is its own attacker, so id 4 is never created and the
        // expected destinations are just 3 and 5.
        NetworkClient* attacker = row.isSuicide ? victim : AddClient(4, row.nAttackerTeam, "Att");
        if (!row.isSuicide) attacker->nMoney = 5000;
        NetworkClient* other = AddClient(5, 1, "Other");
        victim->nTeamKills = 2;  // reset: the victim made no team kill this life
        g_sent.clear();
        // Sent as from the server (0). The suicide row uses kind 2, the fall kind from the
        // kill-text rows, and every row hits part 16.
        Receive(0, Kill(attacker->nNetworkID, 3, 16, row.isSuicide ? 2 : 0, -1, row.isSpawnKill));
        EXPECT_EQ(victim->tStats.nDeaths, 1) << row.name;
        EXPECT_NE(victim->nDeathTime, -1) << row.name;
        EXPECT_EQ(victim->nTeamKills, 0) << row.name;
        if (!row.isSuicide) {
            EXPECT_EQ(attacker->tStats.nFrags, row.nAttackerFrags) << row.name;
            EXPECT_EQ(attacker->nMoney, row.nAttackerMoney) << row.name;
            EXPECT_EQ(attacker->nTeamKills, row.nAttackerTeamKills) << row.name;
            // In these rows isTeamKilledThisLife equals the team kill count, which is 0 or 1.
            EXPECT_EQ(attacker->isTeamKilledThisLife, row.nAttackerTeamKills) << row.name;
        } else {
            EXPECT_EQ(victim->tStats.nFrags, 0) << row.name;
        }
        EXPECT_EQ(victim->nMoney, row.nVictimMoney) << row.name;
        // The kill goes to every client with the sender kept.
        const std::vector<int32_t> expected = row.isSuicide ? std::vector<int32_t>{3, 5} : std::vector<int32_t>{3, 4, 5};
        EXPECT_EQ(Destinations(), expected) << row.name;
        for (const Sent& s : g_sent) EXPECT_EQ(s.abMessage.size(), size_t(CLIENT_KILL_SIZE)) << row.name;
        // Each record is deleted through its embedded task, which removes it from the manager
        // before the next row's AddClient.
        QTask_Delete(&victim->tQTask);
        if (attacker != victim) QTask_Delete(&attacker->tQTask);
        QTask_Delete(&other->tQTask);
    }
}

// Three kills that must change nothing: one sent under mode 6, one naming attacker 9 and one
// naming victim 9. Neither id 9 exists.
TEST_F(HandlersTest, ServerKillIgnoredInWarmUpAndForUnknownPlayers) {
    BeServer();
    NetworkClient* victim = AddClient(3, 0, "Vic");
    NetworkClient* attacker = AddClient(4, 1, "Att");
    NetManager_SetMode(6);
    Receive(0, Kill(4, 3));
    // Mode 0 is restored, so the next two kills are dropped only for their unknown ids.
    NetManager_SetMode(0);
    Receive(0, Kill(9, 3));  // no such attacker
    Receive(0, Kill(4, 9));  // no such victim
    EXPECT_EQ(victim->tStats.nDeaths, 0);
    EXPECT_EQ(attacker->tStats.nFrags, 0);
    EXPECT_EQ(attacker->nMoney, 0);
    // None of the dropped kills was relayed.
    EXPECT_TRUE(g_sent.empty());
}

// Killer 3 team-kills mate 4, which sets his count and the this-life flag. His later death by
// enemy 5 keeps the count while the flag is set. After the flag is cleared, his next death resets
// the count to 0.
TEST_F(HandlersTest, TeamKillerKeepsHisCountThroughHisOwnDeath) {
    BeServer();
    NetworkClient* killer = AddClient(3, 0, "Tk");
    AddClient(4, 0, "Mate");
    NetworkClient* enemy = AddClient(5, 1, "Enemy");
    Receive(0, Kill(3, 4));
    // ASSERT stops the test here if the team kill was not counted, since the later checks depend
    // on it.
    ASSERT_EQ(killer->nTeamKills, 1);
    Receive(0, Kill(5, 3));  // killed in the same life: the count stays
    EXPECT_EQ(killer->nTeamKills, 1);
    EXPECT_EQ(killer->tStats.nDeaths, 1);
    // The enemy started at 0, so 800 is the whole payment for one enemy kill, the same +800 as in
    // the enemy-kill row of ServerKillScoresAndMoney.
    EXPECT_EQ(enemy->nMoney, 800);  // from nothing
    killer->isTeamKilledThisLife = 0;  // a new life without a team kill
    Receive(0, Kill(5, 3));
    EXPECT_EQ(killer->nTeamKills, 0);
}

// ---- Kill on a client machine ----

TEST_F(HandlersTest, ClientKillShowsTextAndKeepsScore) {
    // A client machine with local id 5 and no server record. Kills arrive from sender 0 and are
    // shown locally, not relayed.
    NetManager_SetLocalNetworkID(5);
    NetworkClient* me = AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    NetworkClient* mate = AddClient(6, 0, "Mate");
    NetworkClient* enemy = AddClient(7, 1, "Enemy");
    // Spectate mode 0 is what the later kill by an enemy calls not "All".
    NetManager_GetActiveSettngs()->nSpecMode = 0;

    // Enemy 7 kills mate 6 in part 16. The line is classed KILL_OWN because the local player (team
    // 0) shares the victim's team.
    Receive(0, Kill(7, 6, 16));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].nClass, CLIENT_MESSAGE_KILL_OWN);  // this machine's player is on the victim's team
    EXPECT_EQ(g_shown[0].zKey, "mp/was_shot_head");
    EXPECT_EQ(enemy->tStats.nFrags, 1);
    EXPECT_EQ(mate->tStats.nDeaths, 1);
    EXPECT_NE(mate->nDeathTime, -1);
    EXPECT_EQ(enemy->nMoney, 0);  // money is the server's

    // Mate 6 kills local player 5 in part 17. This is a team kill, so the mate's frags drop to -1,
    // and the local player's spectate target becomes the mate.
    Receive(0, Kill(6, 5, 17));  // a team mate kills this machine's player
    EXPECT_EQ(g_shown.back().zKey, "mp/maimed");
    EXPECT_EQ(mate->tStats.nFrags, -1);
    EXPECT_EQ(mate->nTeamKills, 1);
    EXPECT_EQ(mate->isTeamKilledThisLife, 1);
    EXPECT_EQ(me->tStats.nDeaths, 1);
    EXPECT_EQ(NetManager_GetManager()->nSpectateTarget, 6);  // the killer on his own side is watched

    // A kill by enemy 7 with spectate mode 0 clears the spectate target to -1.
    Receive(0, Kill(7, 5));  // an enemy, spectate mode not "All"
    EXPECT_EQ(NetManager_GetManager()->nSpectateTarget, -1);

    // The local player kills himself (part 0, kind 0). His frags stay 0 and his deaths reach 3,
    // counting the kills at the two lines above and this one.
    Receive(0, Kill(5, 5, 0, 0));  // suicide: no points
    EXPECT_EQ(g_shown.back().zKey, "mp/suicided");
    EXPECT_EQ(me->tStats.nFrags, 0);
    EXPECT_EQ(me->tStats.nDeaths, 3);
}

// ---- Chat ----

TEST_F(HandlersTest, ChatReachesTheTeamItIsFor) {
    NetManager_SetLocalNetworkID(5);
    AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    AddClient(6, 1, "Other");
    // The local player is on team 0. Team -1 reaches everybody, and an empty line is still shown,
    // as CRITICAL. Team 0 is shown as TEAM. Team 1 and the out-of-range team 7 are not shown at
    // all.
    const struct {
        const char* name;
        Message m;
        int32_t nClass;  // -1 not shown
    } rows[] = {
        {"empty line for everybody", Chat("", -1), CLIENT_MESSAGE_CRITICAL},
        {"own team", Chat("go", 0), CLIENT_MESSAGE_TEAM},
        {"other team", Chat("go", 1), -1},
        {"team out of range", Chat("go", 7), -1},
    };
    for (const auto& row : rows) {
        g_shown.clear();
        // Every row arrives from sender 6, a player id with no local flag.
        Receive(6, row.m);
        if (row.nClass == -1) {
            EXPECT_TRUE(g_shown.empty()) << row.name;
        } else {
            ASSERT_EQ(g_shown.size(), 1u) << row.name;  // only this machine's player's record shows it
            EXPECT_EQ(g_shown[0].nClass, row.nClass) << row.name;
        }
    }
}

// Fills all 256 text bytes (8 to 263, just before the team at 264) with 'x' and no terminating
// zero. The shown text is cut to 255 characters.
TEST_F(HandlersTest, ChatLineWithoutTerminatorIsCut) {
    NetManager_SetLocalNetworkID(5);
    AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    Message m = Chat("", -1);
    std::memset(m.b.data() + 8, 'x', 256);
    Receive(6, m);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].zText, std::string(255, 'x'));
}

// The announce flag is honoured only from sender 0. A line from player 6 is dropped. A line from
// the server is shown as CRITICAL and logged with the "SERVER ANNOUNCE: " prefix and a trailing
// newline.
TEST_F(HandlersTest, OnlyTheServerAnnounces) {
    NetManager_SetLocalNetworkID(5);
    AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    Receive(6, Chat("I am the server", -1, 1));
    EXPECT_TRUE(g_shown.empty());
    Receive(0, Chat("Map changes", -1, 1));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].nClass, CLIENT_MESSAGE_CRITICAL);
    EXPECT_TRUE(Logged("SERVER ANNOUNCE: Map changes\n"));
}

// Player 4's chat is relayed to 3 and 5 but not back to 4. The relay keeps 4 as the sender, is
// reliable and keeps the full CHAT size.
TEST_F(HandlersTest, ServerRelaysChatToAllButTheSender) {
    BeServer();
    AddClient(3, 0, "A");
    AddClient(4, 1, "B");
    AddClient(5, 0, "C");
    Receive(4, Chat("hello", -1));
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 5}));
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.nSender, 4);
        EXPECT_EQ(s.isUnreliable, 0);
        EXPECT_EQ(s.abMessage.size(), size_t(CLIENT_CHAT_SIZE));
    }
    EXPECT_TRUE(Logged("hello"));  // a dedicated server keeps the line

    g_sent.clear();
    // Snapshot of the refusal counter, so the check below counts only this one message.
    const int32_t refused = Server_GetRefusedMessages();
    // A player setting the announce flag is refused: nothing is relayed, and the refusal counter
    // rises by exactly 1.
    Receive(4, Chat("Server shuts down", -1, 1));  // a player's forged announcement
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(Server_GetRefusedMessages(), refused + 1);
}

// The host's player reads the line through the feed, which logs it; the
// server's own handler then leaves it out, so it is logged once.
TEST_F(HandlersTest, HostedServerLogsChatOnceThroughItsFeed) {
    // The host's player has id 0, the server's own id. Chat from 3 goes neither back to 3 nor to
    // record 0, so no sends remain, yet the host's player still sees and logs the line once.
    BeServer();
    AddClient(0, 0, "Host", CLIENT_FLAG_LOCAL);
    AddClient(3, 0, "A");
    Receive(3, Chat("psst", 0));
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{}));  // neither the sender nor the host's own record
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "psst"), 1);
    ASSERT_EQ(g_shown.size(), 1u);  // the host's player reads it
    EXPECT_EQ(g_shown[0].nClass, CLIENT_MESSAGE_TEAM);
}

// ---- Ping and pong ----

TEST_F(HandlersTest, ServerAnswersAKnownPlayersPing) {
    // The PING payload starts at byte 4. The PONG answer goes only to the sender 3, with sender 0
    // and the unreliable flag set, and echoes the value at byte 4. A ping from unknown id 9 gets
    // no answer.
    BeServer();
    AddClient(3, 0, "A");
    Message ping("PING", CLIENT_PING_SIZE);
    ping.Put(4, 123456);
    Receive(3, ping);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].nDestination, 3);
    EXPECT_EQ(g_sent[0].nSender, 0);
    EXPECT_EQ(g_sent[0].isUnreliable, 1);
    ASSERT_EQ(g_sent[0].abMessage.size(), size_t(CLIENT_PONG_SIZE));
    EXPECT_EQ(int32_t(Network_ReadU32LE(g_sent[0].abMessage.data())), NetManager_Code("PONG"));
    EXPECT_EQ(int32_t(Network_ReadU32LE(g_sent[0].abMessage.data() + 4)), 123456);
    g_sent.clear();
    Receive(9, ping);  // nobody's
    EXPECT_TRUE(g_sent.empty());
}

// A PONG echoes the client's send time at byte 4 and carries the server timer at byte 8. An echo
// equal to now is used. Echoes 5000 before or after now are skipped with a log line, and neither
// ping nor time sync changes.
TEST_F(HandlersTest, ClientUsesOnlyRoundTripsInRange) {
    NetManager_SetLocalNetworkID(5);
    NetworkClient* me = AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    NetworkClient* other = AddClient(6, 0, "Other");
    const int32_t now = Timer_Read();
    const struct {
        int32_t nEchoed;
        bool isUsed;
    } rows[] = {{now, true}, {now - 5000, false}, {now + 5000, false}};
    for (const auto& row : rows) {
        g_log.clear();
        // -99 is a sentinel: any other value afterwards shows the pong wrote a ping.
        me->tStats.nPing = -99;
        other->tStats.nPing = -99;
        Message pong("PONG", CLIENT_PONG_SIZE);
        // The server time is set 100000 ahead of the local manager timer, so any accepted pong
        // shifts the time sync far enough to log the "> 10ms" line.
        pong.Put(4, row.nEchoed).Put(8, NetManager_GetTimer() + 100000);
        Receive(0, pong);
        EXPECT_EQ(me->tStats.nPing != -99, row.isUsed) << row.nEchoed - now;
        EXPECT_EQ(other->tStats.nPing, -99);  // only this machine's record
        bool changed = false;
        // rfind(prefix, 0) == 0 tests whether the line starts with prefix.
        for (const std::string& l : g_log) changed |= l.rfind("Time synch changed > 10ms:", 0) == 0;
        EXPECT_EQ(changed, row.isUsed) << row.nEchoed - now;
        bool skipped = false;
        for (const std::string& l : g_log) skipped |= l.rfind("Client_Pong: Skipping round trip value out of range:", 0) == 0;
        EXPECT_EQ(skipped, !row.isUsed) << row.nEchoed - now;
    }
}

// ---- Spawn requests ----

class SpawnRequestTest : public HandlersTest {
protected:
    // A spawn area of the team with one spawn point, under a level task id.
    int32_t NewArea(int32_t team, int32_t levelID) {
        // Creates a spawn-area task under the root, sets its team, and gives it one spawn-point
        // child. It then registers the area under levelID so a spawn request naming that id
        // resolves to it. The id is returned unchanged.
        QTask* area = QTask_NewFn(ptRoot_, SpawnArea_GetQTaskType(), nullptr);
        reinterpret_cast<SpawnArea*>(area)->nTeam = team;
        QTask_NewFn(area, SpawnPoint_GetQTaskType(), nullptr);
        Level_DefineQTaskID(levelID, area);
        return levelID;
    }
    // RQSW is 16 bytes: the requester id at 8 and the requested area id at 12.
    static Message Request(int32_t id, int32_t area) {
        Message m("RQSW", 16);
        m.Put(8, id).Put(12, area);
        return m;
    }
    // The SPWN the server sent itself.
    static const Sent* OwnSpawn() {
        // Returns the first SPWN sent to destination 0, or null if there is none.
        for (const Sent& s : g_sent)
            if (s.nDestination == 0 && int32_t(Network_ReadU32LE(s.abMessage.data())) == NetManager_Code("SPWN")) return &s;
        return nullptr;
    }
};

// Area 901 is team 0's, area 902 is team 1's, 903 names the root (a task that is no spawn area)
// and 3999 names nothing. Each row's requester is on team 0, dead and priced, so only his money
// and the area decide the answer.
TEST_F(SpawnRequestTest, DecisionFollowsTeamMoneyAndArea) {
    BeServer();
    NetManager_GetActiveSettngs()->nSpawnCost = 500;
    NetManager_GetActiveSettngs()->nSpawnTimer = 100000;  // the price stays whole during the test
    const int32_t ownArea = NewArea(0, 901);
    const int32_t enemyArea = NewArea(1, 902);
    Level_DefineQTaskID(903, ptRoot_);  // a task that is no spawn area
    const struct {
        const char* name;
        int32_t nMoney;
        int32_t nArea;
        uint8_t isGranted;
        int32_t nMoneyAfter;
        const char* zLog;
    } rows[] = {
        {"paid", 100, ownArea, 1, 100, "Server: Accepting spawn from[3][A]\n"},
        {"too poor", -1, ownArea, 0, -1, "Server: Denying spawn from[3][A]\n"},
        {"opponents' area", 100, enemyArea, 0, 100, "Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n"},
        {"no spawn area", 100, 903, 0, 100, nullptr},
        {"no task", 100, 3999, 0, 100, nullptr},
    };
    for (const auto& row : rows) {
        NetworkClient* c = AddClient(3, 0, "A");
        // Died 6 s ago, his death watched: the spawn price is due. Money counts
        // from the price (paid: what is left after paying; too poor: one short).
        c->tStats.nDeaths = 1;
        // The subtraction is done in unsigned arithmetic so a timer smaller than 6000 wraps
        // instead of overflowing a signed value. The result is cast back to int32_t.
        c->nDeathTime = int32_t(uint32_t(NetManager_GetTimer()) - 6000u);
        const int32_t price = Client_CostToSpawn(c);
        ASSERT_GT(price, 0);
        // Paid: price + 100, leaving 100 after paying. Too poor: price - 1. All other rows keep
        // price + 100 untouched.
        c->nMoney = price + row.nMoney;
        g_sent.clear();
        g_log.clear();
        Receive(3, Request(3, row.nArea));
        // In every row of this table the answer is a SPWN to destination 0. The requester id is at
        // 8, the area at 12 and the grant byte at 16.
        const Sent* spwn = OwnSpawn();
        ASSERT_NE(spwn, nullptr) << row.name;
        ASSERT_EQ(spwn->abMessage.size(), size_t(CLIENT_SPWN_SIZE)) << row.name;
        EXPECT_EQ(spwn->nSender, 0) << row.name;
        EXPECT_EQ(int32_t(Network_ReadU32LE(spwn->abMessage.data() + 8)), 3) << row.name;
        EXPECT_EQ(spwn->abMessage[16], row.isGranted) << row.name;
        if (!row.isGranted) {
            // A refused spawn carries area 0.
            EXPECT_EQ(int32_t(Network_ReadU32LE(spwn->abMessage.data() + 12)), 0) << row.name;
        }
        // A grant deducts the price: price + 100 leaves 100. A refusal leaves the money as it was,
        // price + nMoneyAfter.
        EXPECT_EQ(c->nMoney, row.isGranted ? row.nMoneyAfter : price + row.nMoneyAfter) << row.name;
        if (row.zLog) {
            EXPECT_TRUE(Logged(row.zLog)) << row.name;
        }
        QTask_Delete(&c->tQTask);
    }
    g_sent.clear();
    g_log.clear();
    // Id 4 has no record, so nothing is sent and the handler logs that no client was found.
    Receive(4, Request(4, ownArea));  // no record
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(Logged("Server_GameMessageRequestSpawnHandler: No client found at input networkID\n"));
}

// The server keeps the rules a client keeps for itself: a living body and a
// death still being watched get a refusal only the requester hears, counted
// among the dropped messages, and cost nothing.
TEST_F(SpawnRequestTest, ServerRefusesTheLivingTheTooEarlyAndThePoor) {
    // The requester has a remote body whose isDead follows the row. When a death is set, it is
    // nDiedMsAgo before now. The requester has price plus the row's surplus. Alive and too-early
    // refusals go to the requester 3 and count as a spawn drop. The poor refusal and the grants go
    // to destination 0 without a drop.
    BeServer();
    NetManager_GetActiveSettngs()->nSpawnCost = 500;
    NetManager_GetActiveSettngs()->nSpawnTimer = 100000;
    const int32_t area = NewArea(0, 901);
    AddClient(5, 0, "Other");
    const struct {
        const char* name;
        bool isAlive;
        int32_t nDiedMsAgo;  // -1 never died
        int32_t nMoneyOverPrice;
        uint8_t isGranted;
        int32_t nDestination;  // of the answer
        int32_t nDrops;  // counted spawn drops
        const char* zLog;
    } rows[] = {
        {"alive", true, -1, 100, 0, 3, 1, "Server: Denying spawn from[3][A]: alive\n"},
        {"alive after a death", true, 60000, 100, 0, 3, 1, "Server: Denying spawn from[3][A]: alive\n"},
        {"too early", false, 1000, 100, 0, 3, 1, "Server: Denying spawn from[3][A]: too early\n"},
        {"no money", false, 6000, -1, 0, 0, 0, "Server: Denying spawn from[3][A]\n"},
        {"allowed after the death", false, 6000, 100, 1, 0, 0, "Server: Accepting spawn from[3][A]\n"},
        {"allowed first spawn", false, -1, 100, 1, 0, 0, "Server: Accepting spawn from[3][A]\n"},
    };
    for (const auto& row : rows) {
        NetworkClient* c = AddClient(3, 0, "A");
        // The body is a remote human under the root. The record holds a task reference to it and
        // marks it as its own.
        QTask* body = QTask_NewFn(ptRoot_, HumanRemote_GetQTaskType(), nullptr);
        Human_Get(body)->isDead = row.isAlive ? 0 : 1;
        c->ptHuman = QTask_NewQTaskRef(body);
        c->isOwnHuman = 1;
        if (row.nDiedMsAgo >= 0) {
            c->tStats.nDeaths = 1;
            c->nDeathTime = int32_t(uint32_t(NetManager_GetTimer()) - uint32_t(row.nDiedMsAgo));
        }
        // The price is asserted positive only for rows with a death.
        const int32_t price = Client_CostToSpawn(c);
        if (row.nDiedMsAgo >= 0) {
            ASSERT_GT(price, 0) << row.name;
        }
        c->nMoney = price + row.nMoneyOverPrice;
        const int32_t moneyBefore = c->nMoney;
        // Snapshot of the spawn drop counter, so each row checks only its own increase.
        const int32_t dropsBefore = NetManager_GetDroppedMessages(NETMANAGER_DROP_SPAWN);
        g_sent.clear();
        g_log.clear();
        Receive(3, Request(3, area));
        const Sent* answer = nullptr;
        // Takes the last SPWN sent. The size check below also requires that it is the only send.
        for (const Sent& s : g_sent)
            if (int32_t(Network_ReadU32LE(s.abMessage.data())) == NetManager_Code("SPWN")) answer = &s;
        ASSERT_NE(answer, nullptr) << row.name;
        EXPECT_EQ(g_sent.size(), 1u) << row.name;
        EXPECT_EQ(answer->nDestination, row.nDestination) << row.name;
        EXPECT_EQ(answer->nSender, 0) << row.name;
        EXPECT_EQ(int32_t(Network_ReadU32LE(answer->abMessage.data() + 8)), 3) << row.name;
        EXPECT_EQ(answer->abMessage[16], row.isGranted) << row.name;
        EXPECT_EQ(c->nMoney, row.isGranted ? moneyBefore - price : moneyBefore) << row.name;
        EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_SPAWN) - dropsBefore, row.nDrops) << row.name;
        EXPECT_TRUE(Logged(row.zLog)) << row.name;
        QTask_Delete(&c->tQTask);
    }
}

// A granted SPWN from the server for record 4, area 7, goes to 3 and 4. Record 4's pending request
// is cleared, its death time becomes -1, and a safe time of 2 gives 60 protection ticks.
TEST_F(SpawnRequestTest, SpawnIsRelayedAndApplied) {
    BeServer();
    AddClient(3, 0, "A");
    NetworkClient* b = AddClient(4, 0, "B");
    b->isSpawnRequestPending = 1;
    b->nDeathTime = 55;
    NetManager_GetActiveSettngs()->nSpawnSafeTime = 2;
    Message spwn("SPWN", CLIENT_SPWN_SIZE);
    spwn.Put(8, 4).Put(12, 7).Byte(16, 1);
    Receive(0, spwn);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(b->isSpawnRequestPending, 0);
    EXPECT_EQ(b->nDeathTime, -1);
    EXPECT_EQ(b->nSpawnProtectionTicks, 60);
    EXPECT_TRUE(Logged("Client: Remote spawned[4][B]\n"));
}

// A denied SPWN clears the pending request but leaves death time 55 in place. A later grant to the
// same local record logs "Local spawned".
TEST_F(SpawnRequestTest, ClientLogsADeniedSpawnAndStaysDead) {
    NetManager_SetLocalNetworkID(5);
    NetworkClient* me = AddClient(5, 0, "Me", CLIENT_FLAG_LOCAL);
    me->isSpawnRequestPending = 1;
    me->nDeathTime = 55;
    Message spwn("SPWN", CLIENT_SPWN_SIZE);
    spwn.Put(8, 5).Put(12, 0).Byte(16, 0);
    Receive(0, spwn);
    EXPECT_TRUE(Logged("Client_GameMessageSpawnHandler: server sent DENIED spawn\n"));
    EXPECT_EQ(me->isSpawnRequestPending, 0);
    EXPECT_EQ(me->nDeathTime, 55);
    spwn.Byte(16, 1).Put(12, 7);
    Receive(0, spwn);
    EXPECT_TRUE(Logged("Client: Local spawned[5][Me]\n"));
}

// ---- Relays ----

TEST_F(HandlersTest, ServerRelaysWhatOthersMustSee) {
    BeServer();
    AddClient(3, 0, "A");
    AddClient(4, 1, "B");
    AddClient(5, 0, "C");
    // One GMIM message is shared by the player row and the server row, so only the sender differs.
    Message gmim("GMIM", 24);
    const struct {
        const char* name;
        int32_t nSender;
        Message m;
        std::vector<int32_t> anTo;
        int32_t nRelaySender;
        int32_t nRelaySize;
        int32_t nRefused;
    } rows[] = {
        {"C4 placing activation naming no bomb area", 4, Message("ACTI", 24).Put(8, 11).Put(12, 77), {}, 0, 0, 0},
        {"a press of a switch the level lacks", 4, Message("ACTI", 24).Put(8, 1).Put(12, 77), {}, 0, 0, 0},
        {"a player's area activation", 4, Message("ACTI", 24).Put(8, 14).Put(12, 77), {}, 0, 0, 1},
        {"settings to the others", 4, Message("SETT", 88).Put(8, 4).Put(12, 1), {3, 5}, 4, 88, 0},
        {"settings for no side", 4, Message("SETT", 88).Put(8, 4).Put(12, -1), {3, 5}, 4, 88, 0},
        {"settings with team 2", 4, Message("SETT", 88).Put(8, 4).Put(12, 2), {}, 0, 0, 1},
        {"settings with team -2", 4, Message("SETT", 88).Put(8, 4).Put(12, -2), {}, 0, 0, 1},
        {"spectating to the others", 4, Message("SPEC", 16).Put(8, 4).Put(12, 3), {3, 5}, 4, 16, 0},
        {"objective to everybody", 4, Message("OBJT", 20).Put(8, 12), {3, 4, 5}, 4, 20, 0},
        {"a player's item states", 4, gmim, {}, 0, 0, 1},
        {"the server's item states", 0, gmim, {3, 4, 5}, 0, 24, 0},
    };
    for (const auto& row : rows) {
        g_sent.clear();
        // Snapshot of the refusal counter for this row alone.
        const int32_t refused = Server_GetRefusedMessages();
        Receive(row.nSender, row.m);
        EXPECT_EQ(Destinations(), row.anTo) << row.name;
        for (const Sent& s : g_sent) {
            EXPECT_EQ(s.nSender, row.nRelaySender) << row.name;
            EXPECT_EQ(s.isUnreliable, 0) << row.name;
            EXPECT_EQ(s.abMessage.size(), size_t(row.nRelaySize)) << row.name;
        }
        EXPECT_EQ(Server_GetRefusedMessages(), refused + row.nRefused) << row.name;
    }
    // The SPEC row (4 watching 3) also set record 4's spectate target on the server.
    EXPECT_EQ(NetManager_GetClientFromNetworkID(4)->nSpectateTarget, 3);
}

// The root is registered as level id 904. The activation goes to 3 only, not the host's record 0.
// It carries kind 14 at 8 and id 904 at 12, then the two values in swapped order: 5 at 16 and 2 at
// 20.
TEST_F(HandlersTest, AreaActivationCarriesTheValuesInTheClientsOrder) {
    BeServer();
    AddClient(0, 0, "Host", CLIENT_FLAG_LOCAL);
    AddClient(3, 0, "A");
    Level_DefineQTaskID(904, ptRoot_);
    Server_SendAreaActivateMessage(ptRoot_, 2, 5);
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3}));
    const uint8_t* m = g_sent[0].abMessage.data();
    EXPECT_EQ(g_sent[0].nSender, 0);
    EXPECT_EQ(int32_t(Network_ReadU32LE(m)), NetManager_Code("ACTI"));
    EXPECT_EQ(int32_t(Network_ReadU32LE(m + 8)), 14);
    EXPECT_EQ(int32_t(Network_ReadU32LE(m + 12)), 904);
    EXPECT_EQ(int32_t(Network_ReadU32LE(m + 16)), 5);  // A: the second value
    EXPECT_EQ(int32_t(Network_ReadU32LE(m + 20)), 2);  // B: the first
}

// DAMG holds the victim id at 20 and 3 at 24. It is dropped under mode 6, dropped when sent by the
// server (0), and dropped for unknown victim 9. From player 3 it is relayed to 3 and 4, the sender
// included, keeping 3 as the sender.
TEST_F(HandlersTest, ReportedDamageIsRelayedOutsideWarmUpOnly) {
    BeServer();
    AddClient(3, 0, "A");
    AddClient(4, 1, "B");
    Message damg("DAMG", 64);
    damg.Put(20, 4).Put(24, 3);
    NetManager_SetMode(6);
    Receive(3, damg);
    EXPECT_TRUE(g_sent.empty());
    NetManager_SetMode(0);
    Receive(0, damg);  // the server's own damage is applied already
    EXPECT_TRUE(g_sent.empty());
    Receive(3, Message("DAMG", 64).Put(20, 9).Put(24, 3));  // no such victim
    EXPECT_TRUE(g_sent.empty());
    Receive(3, damg);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));
    for (const Sent& s : g_sent) EXPECT_EQ(s.nSender, 3);
}

// ---- Pickup requests ----

TEST_F(HandlersTest, RefusedPickupGoesToTheRequesterOnly) {
    // Item 500 names no pickup, and -7 and 70000 fall outside the item range. Each request from 4
    // gets a 20-byte PICK back to 4 alone, with sender 0. It echoes the item at 8, carries -1 at
    // 12 and 4 at 16, and logs "no pickup task".
    BeServer();
    AddClient(3, 0, "A");
    AddClient(4, 1, "B");
    for (const int32_t item : {500, -7, 70000}) {  // no such pickup, and ids outside the item range
        g_sent.clear();
        g_log.clear();
        Receive(4, Message("RQPU", 20).Put(8, item).Put(12, 6).Put(16, 4));
        ASSERT_EQ(Destinations(), (std::vector<int32_t>{4})) << item;
        const Sent& s = g_sent[0];
        EXPECT_EQ(s.nSender, 0);
        ASSERT_EQ(s.abMessage.size(), 20u);
        EXPECT_EQ(int32_t(Network_ReadU32LE(s.abMessage.data())), NetManager_Code("PICK"));
        EXPECT_EQ(int32_t(Network_ReadU32LE(s.abMessage.data() + 8)), item);
        EXPECT_EQ(int32_t(Network_ReadU32LE(s.abMessage.data() + 12)), -1);
        EXPECT_EQ(int32_t(Network_ReadU32LE(s.abMessage.data() + 16)), 4);
        EXPECT_TRUE(Logged("Server_GameMessageRequestPickupHandler: no pickup task\n")) << item;
    }
    g_sent.clear();
    // Requester 9 has no record, so nothing is sent and "no client" is logged instead.
    Receive(9, Message("RQPU", 20).Put(8, 500).Put(16, 9));  // nobody's
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(Logged("Server_GameMessageRequestPickupHandler: no client\n"));
}

}  // namespace
