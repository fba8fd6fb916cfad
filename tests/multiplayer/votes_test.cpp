// Level restart, map change and the players' votes on the server: the kick
// minimum, vote counting, the map and restart commands with their rights and
// answers, and the mode a restart leaves. Each test opens the start-up chain
// over its own multiplayer missions and creates a network manager under a
// root task; the tests that carry a command out start the server on a free
// loopback port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game_message.h"
#include "foundation/debugconsole.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/qreference.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Each name the call-trace reader hands to ObserveCall is kept in g_calls, and Called counts exact
// matches; g_log keeps each network-manager log line with its prefix stripped, for the whole-line
// comparisons in Logged.
std::vector<std::string> g_calls;
std::vector<std::string> g_log;
// Evaluation requests: "<text> -> <receiver>".
std::vector<std::string> g_evals;
// Team-score messages: the loading flag each receiver was sent.
std::vector<std::string> g_scores;
// Players destroyed: "<network id> <reason>" of each DEPL message sent.
std::vector<std::string> g_destroyed;

void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// Only a list that decodes as an evaluation request with exactly one entry is recorded, such as
// "NetManager_KickPlayer(5) -> 0"; the function returns 1 for every list, whether or not it
// decodes.
int32_t ObserveList(int32_t destination, const uint8_t* body, int32_t size) {
    NetworkCommandList list;
    if (NetworkCommand_DecodeList(body, size, &list) && list.nType == NETWORKCOMMAND_EVAL_REQUEST && list.nCount == 1)
        g_evals.push_back(std::string(list.atEntry[0].zText) + " -> " + std::to_string(destination));
    return 1;
}
// A message counts as a team score only if it has at least 48 bytes and its first four bytes, read
// little-endian, equal the TSCR code; the byte at MAPCONTROL_TSCR_LOADING is recorded, giving for
// example "2 loading 1"; the function returns 0 for every message.
int32_t ObserveSend(int32_t destination, int32_t, int32_t, const void* message, int32_t size) {
    const auto* m = static_cast<const uint8_t*>(message);
    if (size >= 48 && Network_ReadU32LE(m) == uint32_t(NetManager_Code("TSCR")))
        g_scores.push_back(std::to_string(destination) + " loading " + std::to_string(m[MAPCONTROL_TSCR_LOADING]));
    return 0;
}
// Only 16-byte messages with the DEPL code are recorded, with the network id read from offset 8
// and the reason from offset 12; a kick of player 5 therefore appears as "5 0".
void ObserveGameMessage(int32_t, int32_t, int32_t, const uint8_t* m, int32_t size) {
    if (size == 16 && Network_ReadU32LE(m) == uint32_t(NetManager_Code("DEPL")))
        g_destroyed.push_back(std::to_string(Network_ReadI32LE(m + 8)) + " " + std::to_string(Network_ReadI32LE(m + 12)));
}
// Everything up to and including the first "] " is cut off, so "[x] GameStarted true\n" is kept as
// "GameStarted true\n"; a line without that mark is kept whole.
void ObserveLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}

using vaq2test::DefineMission;

// Each test starts from mission 7 in multiplayer mode, with this side as network id 0, which the
// tests treat as the server; the tests switch to id 3 to act as a client.
class VotesTest : public testing::Test {
protected:
    void SetUp() override {
        // The mission file must exist before OpenChain so the chain sees these five missions: 7,
        // 3, 4 and 6 are multiplayer and 8 is single-player, which the map-vote tests rely on to
        // reject map 8.
        mkdir(dir_.file("missions").c_str(), 0700);
        mkdir(dir_.file("missions/mp").c_str(), 0700);
        vaq2test::WriteFile(dir_.file("missions/mp/mission.qsc"),
                            DefineMission(7, "MULT") + DefineMission(3, "MULT") + DefineMission(8, "SING") +
                                DefineMission(4, "MULT") + DefineMission(6, "MULT"));
        AppContext_SetUseQVMOnly(0);
        // The observer vectors are global, so they are emptied here so that no test sees another
        // test's records.
        g_calls.clear();
        g_log.clear();
        g_evals.clear();
        g_scores.clear();
        g_destroyed.clear();
        vaq2test::OpenChain();
        NetManager_SetLogObserver(ObserveLog);
        CallTrace_SetReader(ObserveCall);
        NetManager_SetTrafficSendHook(ObserveSend);
        NetManager_SetSendObserver(ObserveGameMessage);
        NetworkCommand_SetSendFn(ObserveList);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        GameState_SetGameMission(7);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        // The manager is created under this root task, and TearDown deletes only the root.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);
    }
    void TearDown() override {
        // The hooks are cleared after the root is deleted, so no later test calls into this file's
        // observers; mode and mission are restored to single-player and 0.
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        QTask_Delete(ptRoot_);
        CallTrace_SetReader(nullptr);
        NetManager_SetTrafficSendHook(nullptr);
        NetManager_SetSendObserver(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        NetManager_SetLogObserver(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        GameState_SetGameMission(0);
        vaq2test::CloseChain();
    }

    // Each client gets the name "P" and an empty side name; creating one adds to the active
    // settings' player count, which the kick test asserts is 5 after five clients.
    NetworkClient* AddClient(int32_t id, int32_t team = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.zName = "P";
        params.zSideName = "";
        return Client_New(ptManager_, &params);
    }
    // Starts the server side of the session on a free loopback port.
    void StartSession() {
        // Binding is limited to loopback, and the port is a free one so that concurrent runs do
        // not collide.
        std::snprintf(ServerConfig_tServerConfig.zBind, sizeof ServerConfig_tServerConfig.zBind, "127.0.0.1");
        NetManager_SetupNetworkPartForServer(vaq2test::FreeLoopbackPort());
        // A failed ASSERT here returns only from this helper, so the calling test keeps running
        // even though no session exists.
        ASSERT_EQ(NetManager_isConnected(), 1);
    }
    // Evaluates the call as a request of the member (-1: locally); the answer
    // it set, and the lines it printed on the network console.
    std::string Eval(const std::string& call, int32_t requester) {
        // The answer is cleared first so that an answer left by an earlier evaluation cannot pass
        // for this one; the console is made active and cleared so that only this call's lines are
        // read back.
        NetworkCommand_SetEvalResponse("");
        DebugConsole_PushActiveConsole(NetworkCommand_GetConsoleID());
        DebugConsole_Clear(1);
        // The requester id applies only while the line is parsed; it is reset to -1 at once so
        // that later calls are local.
        NetworkCommand_SetRemoteEvalNetworkID(requester);
        Script_ParseLineInt32(call.c_str());
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        console_.clear();
        // Each row is copied into a buffer of at most 255 characters, and strnlen bounds the copy
        // by the returned length; empty rows are skipped.
        for (int32_t row = 0; row < DebugConsole_GetLines(); ++row) {
            char line[256] = {};
            const int32_t n = DebugConsole_GetLineCString(line, sizeof line - 1, row);
            if (n > 0 && line[0]) console_.emplace_back(line, strnlen(line, size_t(n)));
        }
        DebugConsole_PopActiveConsole();
        return NetworkCommand_GetEvalResponse();
    }
    // Printed matches any substring of a console line, while Logged needs the whole log line,
    // including its trailing newline.
    bool Printed(const std::string& line) const {
        for (const std::string& l : console_)
            if (l.find(line) != std::string::npos) return true;
        return false;
    }
    static bool Logged(const std::string& line) {
        for (const std::string& l : g_log)
            if (l == line) return true;
        return false;
    }
    static int32_t Called(const std::string& call) {
        int32_t n = 0;
        for (const std::string& c : g_calls) n += c == call;
        return n;
    }

    // dir_ is declared before cwd_, so the directory exists before the working directory moves
    // into it, and the old directory is restored before dir_ is destroyed.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
    std::vector<std::string> console_;
};

// ---- Kick votes ----

TEST_F(VotesTest, KickMinimumIsFortyPercentOfThePlayersAndAtLeastTwo) {
    // The table is consistent with rounding 40 percent to the nearest integer with a floor of 2: 7
    // players gives 2.8 and so 3, 16 gives 6.4 and so 6, 32 gives 12.8 and so 13, and 5 gives
    // exactly 2.
    const struct {
        int32_t players;
        int32_t minimum;
    } cases[] = {{0, 2}, {1, 2}, {5, 2}, {7, 3}, {8, 3}, {10, 4}, {16, 6}, {32, 13}};
    for (const auto& k : cases) {
        NetManager_GetActiveSettngs()->nPlayers = uint8_t(k.players);
        EXPECT_EQ(NetManager_GetKickMin(), k.minimum) << k.players << " players";
    }
}

TEST_F(VotesTest, TwoVotesAgainstPlayerFiveOfFiveKickHimAtTheNextCount) {
    for (int32_t id = 1; id <= 5; ++id) AddClient(id);
    ASSERT_EQ(NetManager_GetActiveSettngs()->nPlayers, 5);
    EXPECT_EQ(Eval("votekick(5)", 1), "1 vote(s) on [5]: 1 more needed");
    // With five players the minimum is 2, so a count that finds a single vote requests nothing.
    NetManager_CountKickVotes();
    EXPECT_TRUE(g_evals.empty());
    EXPECT_EQ(Eval("votekick(5)", 2), "[5] about to be kicked");
    EXPECT_EQ(NetManager_GetVoteCount(5), 2);
    NetManager_CountKickVotes();
    EXPECT_TRUE(Logged("SERVER KICKING PLAYER [5] AFTER COUNTING VOTES\n"));
    // The kick is sent as an evaluation request to destination 0, which is the server's own
    // network id.
    ASSERT_EQ(g_evals, std::vector<std::string>{"NetManager_KickPlayer(5) -> 0"});
    // Both votes are gone, so the next count asks for nothing more.
    EXPECT_EQ(NetManager_GetClientFromNetworkID(1)->nKickVote, -1);
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->nKickVote, -1);
    NetManager_CountKickVotes();
    EXPECT_EQ(g_evals.size(), 1u);
    // The server evaluates its own request with its own rights: the kick.
    Eval("NetManager_KickPlayer(5)", 0);
    EXPECT_EQ(g_destroyed, std::vector<std::string>{"5 0"});
}

TEST_F(VotesTest, KickVoteAnswers) {
    for (int32_t id = 1; id <= 3; ++id) AddClient(id);
    // Player 9 has no record, and an empty argument list gets the usage answer; neither case
    // records a vote for client 1.
    EXPECT_EQ(Eval("votekick(9)", 1), "Vote: No such player:[9]");
    EXPECT_EQ(Eval("votekick()", 1), "To vote: 'sv votekick [ID]'");
    EXPECT_EQ(NetManager_GetClientFromNetworkID(1)->nKickVote, -1);
    // A requester without a record is ignored.
    EXPECT_EQ(Eval("NetManager_VoteKick(2)", 12), "");
    EXPECT_TRUE(Logged("Vote messsage received by unknown player\n"));
    EXPECT_EQ(NetManager_GetVoteCount(2), 0);
    // Only a remote evaluation on the server votes.
    EXPECT_EQ(Eval("votekick(2)", -1), "");
    EXPECT_TRUE(Printed("NetManager_VoteKick: Not on server or not using remote eval"));
    // With local id 3 this side is a client, so even a remote request from 0 places no vote.
    NetManager_SetLocalNetworkID(3);
    EXPECT_EQ(Eval("votekick(2)", 0), "");
    EXPECT_EQ(NetManager_GetVoteCount(2), 0);
}

// ---- Map votes ----

TEST_F(VotesTest, ThreeVotesForTheCurrentMapAndTwoForMapFourChangeNothing) {
    // Map 7, the current mission, gets three votes and map 4 gets two, so the count requests no
    // change.
    const int32_t votes[] = {7, 4, 7, 4, 7};
    for (int32_t id = 1; id <= 5; ++id) AddClient(id)->nMapVote = votes[id - 1];
    NetManager_CountMapVotes();
    EXPECT_TRUE(g_evals.empty());
    EXPECT_FALSE(Logged("SERVER CHANGING MAP TO [4] AFTER COUNTING VOTES\n"));
}

TEST_F(VotesTest, TiedVotesGoToTheMapVotedForFirstInClientOrder) {
    // Client 1 has no vote (-1), and maps 4 and 6 get two votes each; client 2's vote for 4 comes
    // before client 3's vote for 6, so map 4 wins the tie.
    const int32_t votes[] = {-1, 4, 6, 6, 4};
    for (int32_t id = 1; id <= 5; ++id) AddClient(id)->nMapVote = votes[id - 1];
    NetManager_CountMapVotes();
    EXPECT_TRUE(Logged("SERVER CHANGING MAP TO [4] AFTER COUNTING VOTES\n"));
    EXPECT_EQ(g_evals, std::vector<std::string>{"NetManager_GotoMap(4) -> 0"});
    // Map votes stay.
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->nMapVote, 4);
}

TEST_F(VotesTest, OneVoteForAnotherMapIsNotEnough) {
    // With two players, a single vote for map 4 starts no change.
    AddClient(1)->nMapVote = 4;
    AddClient(2);
    NetManager_CountMapVotes();
    EXPECT_TRUE(g_evals.empty());
}

TEST_F(VotesTest, MapVotesAreForMultiplayerMapsFromPlayersOnTheServer) {
    AddClient(1);
    AddClient(2);
    EXPECT_EQ(Eval("votemap(4)", 1), "");
    EXPECT_TRUE(Printed("NetManager_VoteMapCB(4)"));
    EXPECT_TRUE(Printed("NetManager_VoteMap: Placed vote for map [4] for client 1"));
    EXPECT_EQ(NetManager_GetClientFromNetworkID(1)->nMapVote, 4);
    // Unknown and single-player missions change nothing.
    for (const char* call : {"votemap(99)", "votemap(8)"}) {
        // Map 99 is not in the mission file, and map 8 is single-player.
        Eval(call, 1);
        EXPECT_EQ(NetManager_GetClientFromNetworkID(1)->nMapVote, 4) << call;
    }
    Eval("votemap()", 1);
    EXPECT_TRUE(Printed("NetManager_VoteMap: Invalid parameters"));
    Eval("votemap(3)", -1);
    EXPECT_TRUE(Printed("NetManager_VoteMap: Not on server or not using remote eval"));
    EXPECT_EQ(NetManager_GetClientFromNetworkID(1)->nMapVote, 4);
    // The next map of the cycle after map 7 (a server's mission is its first map).
    ASSERT_EQ(NetManager_SetMapActive(6), 1);
    Eval("NetManager_VoteNext()", 2);
    EXPECT_TRUE(Printed("Placing vote for map=6"));
    EXPECT_EQ(NetManager_GetClientFromNetworkID(2)->nMapVote, 6);
    // A requester without a record is ignored.
    Eval("votemap(3)", 12);
    EXPECT_TRUE(Logged("Vote messsage received by unknown player\n"));
}

// ---- Map and restart commands ----

TEST_F(VotesTest, MapCommandsNeedARemoteSuperUser) {
    AddClient(1);
    // Requester -1 is local and is refused, client 1 is not a super user, and requester 0, the
    // server itself, passes the rights check and so reaches the map-number check.
    EXPECT_EQ(Eval("gotomap(4)", -1), "");
    EXPECT_TRUE(Printed("Must be called using 'sv'"));
    EXPECT_EQ(Eval("gotomap(4)", 1), "Not authorized to change map");
    EXPECT_EQ(Eval("gotonext()", 1), "Not authorized to change map");
    EXPECT_EQ(Eval("NetManager_GotoMap(99)", 0), "No such map: 99");
    EXPECT_TRUE(Printed("NetManager_GotoMap: Invalid map number"));
    EXPECT_EQ(Eval("gotomap()", 0), "");
    EXPECT_TRUE(Printed("NetManager_GotoMap: Invalid parameters"));
    EXPECT_EQ(Eval("restartmap()", -1), "Not remote or not authorized");
    EXPECT_EQ(Eval("NetManager_RestartMap()", 1), "Not remote or not authorized");
    // Nothing was carried out.
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 0);
    EXPECT_TRUE(g_evals.empty());
}

TEST_F(VotesTest, ServerChangesTheMapEverywhereAtItsNextRun) {
    StartSession();
    NetworkClient* p1 = AddClient(1);
    NetworkClient* p2 = AddClient(2);
    p1->nMoney = 9000;
    p1->tStats.nFrags = 4;
    p2->tStats.nDeaths = 3;
    p2->tStats.nScore3 = 2;
    // Only client 1 is a super user, so gotomap(4) from it is accepted and queued.
    p1->isSuperUser = 1;
    EXPECT_EQ(Eval("gotomap(4)", 1), "");
    // The command carries nothing out inside the evaluation.
    EXPECT_TRUE(g_evals.empty());
    EXPECT_TRUE(g_scores.empty());
    EXPECT_EQ(GameState_GetGameMission(), 7);
    // The queued command runs only here: it changes the mission, sends the loading flag 1 to each
    // client before the change request, leaves loading on, and resets money to the start amount
    // and the statistics to zero.
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 1);
    EXPECT_EQ(GameState_GetGameMission(), 4);
    EXPECT_EQ(g_evals, (std::vector<std::string>{"NetManager_GotoMap(4) -> 1", "NetManager_GotoMap(4) -> 2"}));
    // Clients are told the server is loading before they are told to change.
    EXPECT_EQ(g_scores, (std::vector<std::string>{"1 loading 1", "2 loading 1"}));
    EXPECT_EQ(MapControl_IsLoading(), 1);
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 0);
    for (NetworkClient* c : {p1, p2}) {
        EXPECT_EQ(c->nMoney, ServerConfig_tServerConfig.nMoneyStart);
        EXPECT_EQ(c->tStats.nFrags, 0);
        EXPECT_EQ(c->tStats.nDeaths, 0);
        EXPECT_EQ(c->tStats.nScore3, 0);
    }
    // The queued command is consumed by the first run, so a second run finds nothing.
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 0);
    // The next map of the cycle.
    ASSERT_EQ(NetManager_SetMapActive(4), 1);
    ASSERT_EQ(NetManager_SetMapActive(3), 1);
    g_evals.clear();
    EXPECT_EQ(Eval("gotonext()", 0), "");
    EXPECT_TRUE(Printed("Next map is id=3"));
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 1);
    EXPECT_EQ(GameState_GetGameMission(), 3);
    EXPECT_EQ(g_evals, (std::vector<std::string>{"NetManager_GotoMap(3) -> 1", "NetManager_GotoMap(3) -> 2"}));
}

TEST_F(VotesTest, ServerRestartsTheLevelEverywhere) {
    StartSession();
    AddClient(1);
    AddClient(2)->isSuperUser = 1;
    // The round is marked as started, so that the restart can be seen stopping it and starting it
    // again in the log.
    NetManager_SetStartGameStatus(1);
    EXPECT_EQ(Eval("restartmap()", 2), "");
    EXPECT_TRUE(g_evals.empty());
    EXPECT_TRUE(g_scores.empty());
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 1);
    EXPECT_EQ(g_evals, (std::vector<std::string>{"NetManager_RestartMap() -> 1", "NetManager_RestartMap() -> 2"}));
    // Loading on, then off again once the level is back; the round runs again.
    EXPECT_EQ(g_scores, (std::vector<std::string>{"1 loading 1", "2 loading 1", "1 loading 0", "2 loading 0"}));
    EXPECT_EQ(MapControl_IsLoading(), 0);
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 1);
    EXPECT_TRUE(Logged("GameStarted false\n"));
    EXPECT_TRUE(Logged("GameStarted true\n"));
}

// A client takes the server's order, answers it and holds back what follows
// until the restart runs; without a session nothing runs and nothing stays held.
TEST_F(VotesTest, ClientTakesTheRestartFromTheServerAndHoldsMessagesBack) {
    // Local id 3 makes this side a client, and the request from 0 comes from the server, so the
    // restart is answered and buffering begins.
    NetManager_SetLocalNetworkID(3);
    EXPECT_EQ(Eval("NetManager_RestartMap()", 0), "Restartmap received");
    EXPECT_EQ(NetManager_IsBuffering(), 1);
    // While buffering, a later GotoMap gets the same answer and does not change the mission.
    EXPECT_EQ(Eval("NetManager_GotoMap(4)", 0), "Restartmap received");
    // Without a session the restart does not run, yet buffering is still switched off and nothing
    // is left in the buffer.
    EXPECT_EQ(NetManager_RunPendingMapCommand(), 0);
    EXPECT_EQ(NetManager_IsBuffering(), 0);
    EXPECT_EQ(NetManager_IsBufferStateEmpty(), 1);
    EXPECT_EQ(GameState_GetGameMission(), 7);
}

// On a host without a local player, a restart during play ends in spawn
// choice; the choice steps before play are kept.
TEST_F(VotesTest, RestartWithoutALocalPlayerLeavesPlayForSpawnChoice) {
    const struct {
        int32_t before;
        int32_t after;
    } cases[] = {{NETMANAGER_MODE_PLAY, NETMANAGER_MODE_SPAWN},
                 {NETMANAGER_MODE_DEAD, NETMANAGER_MODE_SPAWN},
                 {NETMANAGER_MODE_ROUNDOVER, NETMANAGER_MODE_SPAWN},
                 {NETMANAGER_MODE_SHOP, NETMANAGER_MODE_SHOP},
                 {NETMANAGER_MODE_LOADED, NETMANAGER_MODE_LOADED}};
    // No client exists for local id 0, so each case runs the restart with no local player; PLAY,
    // DEAD and ROUNDOVER become SPAWN, while SHOP and LOADED stay.
    for (const auto& k : cases) {
        NetManager_SetMode(k.before);
        ASSERT_EQ(NetManager_GetMode(), k.before);
        NetManager_LocalRestartMap();
        EXPECT_EQ(NetManager_GetMode(), k.after) << "from mode " << k.before;
        // The restart flag and buffering are checked after every case, so each case starts from a
        // finished restart.
        EXPECT_EQ(reinterpret_cast<NetManagerQTask*>(ptManager_)->isMapRestarting, 0);
        EXPECT_EQ(NetManager_IsBuffering(), 0);
    }
}

// A new round takes a carried bomb away and puts the knife in its carrier's hand.
TEST_F(VotesTest, RestartTakesTheBombAwayAndHandsTheKnife) {
    vaq2test::WeaponDefs defs;
    WeaponType* const weapons[2] = {defs.AddWeapon("WEAPON_ID_KNIFE", "Knife", 1, 3),
                                    defs.AddWeapon("WEAPON_ID_C4BOMB", "C4", 9, 8)};
    WeaponHandler* inventories[2] = {};
    for (int32_t id = 1; id <= 2; ++id) {
        NetworkClient* c = AddClient(id);
        // Each body is a remote-human task under the root with its own weapon handler; the client
        // holds a reference to it and is marked as owning it.
        QTask* body = QTask_NewFn(ptRoot_, HumanRemote_GetQTaskType(), nullptr);
        inventories[id - 1] = Human_Get(body)->ptWeapon = Weapon_New(body);
        c->ptHuman = QTask_NewQTaskRef(body);
        c->isOwnHuman = 1;
        Weapon_EnableWeaponType(inventories[id - 1], "WEAPON_ID_KNIFE", 1);
    }
    // Only client 1 carries the C4 and has it active; client 2 has the knife active.
    Weapon_EnableWeaponType(inventories[0], "WEAPON_ID_C4BOMB", 1);
    Weapon_Activate(inventories[0], "WEAPON_ID_C4BOMB", 0);
    Weapon_Activate(inventories[1], "WEAPON_ID_KNIFE", 0);
    g_calls.clear();
    NetManager_LocalRestartMap();
    // After the restart, client 1's C4 is neither selectable nor enabled, and its current weapon
    // is the knife.
    EXPECT_EQ(Weapon_IsWeaponSelectable(inventories[0], weapons[1]), 0);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(inventories[0]), weapons[0]);
    // Only the carrier is touched.
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(inventories[0], "WEAPON_ID_C4BOMB"), 0);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(inventories[1], "WEAPON_ID_KNIFE"), 1);
}

TEST_F(VotesTest, GameStartedFlagNotesWhenTheRoundStarted) {
    // Setting the status to 1 enables server info and records a round start other than -1; setting
    // it to 0 disables server info and puts -1 back.
    NetManager_SetStartGameStatus(1);
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 1);
    EXPECT_NE(NetManager_GetManager()->nRoundStart, -1);
    NetManager_SetStartGameStatus(0);
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 0);
    EXPECT_EQ(NetManager_GetManager()->nRoundStart, -1);
}

}  // namespace
