// Team scores, fair teams and auto-balance; the map limits and status texts;
// the map lists and the player-setup script functions. Each test opens the
// start-up chain over its own multiplayer missions and creates a network
// manager (with its map control and team manager) under a root task.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/chain_fixture.h"
#include "game_message.h"
#include "foundation/file.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "game/game.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/teammanager.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Each call-trace line and each decoded evaluation request, in arrival order. SetUp clears it, and
// so does every case that compares it.
std::vector<std::string> g_calls;
// Log lines with their stamp prefix stripped. Logged matches against them exactly, so expected
// text must carry any trailing newline the line has.
std::vector<std::string> g_log;

// Registered as the call-trace reader in SetUp. It appends every line unfiltered;
// CallsStartingWith does the filtering later.
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// Evaluation requests the session would send, as "NetworkCommand_RemoteEval <text> <receiver> 0".
int32_t ObserveList(int32_t destination, const uint8_t* body, int32_t size) {
    // Only a list that decodes as a single evaluation request is recorded. Anything else is
    // dropped, yet still answered with 1. The destination becomes the middle number, so a request
    // to client 2 reads "... NetManager_RequestTeamChange(1) 2 0".
    NetworkCommandList list;
    if (NetworkCommand_DecodeList(body, size, &list) && list.nType == NETWORKCOMMAND_EVAL_REQUEST && list.nCount == 1)
        g_calls.push_back("NetworkCommand_RemoteEval " + std::string(list.atEntry[0].zText) + " " +
                          std::to_string(destination) + " 0");
    return 1;
}
// Log lines without their time stamps.
void ObserveLog(const char* line) {
    // Everything up to and including the first "] " is dropped, so "[t] Selecting" becomes
    // "Selecting". A line without that marker is kept whole.
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}

// Team-score messages sent, one per receiving player.
int32_t g_scoreUpdates = 0;
// Installed as the traffic send hook. It counts only messages at least 4 bytes long whose first
// little-endian word equals the "TSCR" code. It always returns 0.
int32_t CountScoreUpdate(int32_t, int32_t, int32_t, const void* message, int32_t size) {
    if (size >= 4 && Network_ReadU32LE(static_cast<const uint8_t*>(message)) == uint32_t(NetManager_Code("TSCR")))
        ++g_scoreUpdates;
    return 0;
}
// Converts the counter to size_t so the tests can compare it with unsigned literals such as 2u.
size_t ScoreUpdates() { return size_t(g_scoreUpdates); }

// rfind(prefix, 0) == 0 is a starts-with test. Matches keep their recorded order, so a test can
// compare whole request sequences.
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// A linear scan for an exact, whole-line match. A substring never counts.
bool Logged(const std::string& line) {
    for (const std::string& l : g_log)
        if (l == line) return true;
    return false;
}

using vaq2test::DefineMission;

// Each test gets a fresh temporary directory as its working directory, a freshly opened chain, and
// a new network manager. Globals left by earlier tests are reset first.
class TeamsTest : public testing::Test {
protected:
    void SetUp() override {
        // Multiplayer maps defined out of order, and one single-player mission.
        mkdir(dir_.file("missions").c_str(), 0700);
        // The missions file sits under missions/mp. Ids are written unsorted and mission 8 is
        // single-player, so the map-list tests can check both the sorting and the filtering.
        mkdir(dir_.file("missions/mp").c_str(), 0700);
        vaq2test::WriteFile(dir_.file("missions/mp/mission.qsc"),
                            DefineMission(7, "MULT") + DefineMission(3, "MULT") + DefineMission(9, "MULT") +
                                DefineMission(8, "SING") + DefineMission(5, "MULT") + DefineMission(2, "MULT") +
                                DefineMission(4, "MULT"));
        AppContext_SetUseQVMOnly(0);
        g_calls.clear();
        g_log.clear();
        // The chain is opened before any observer or hook is installed. TearDown removes them all
        // before the chain closes again.
        vaq2test::OpenChain();
        NetManager_SetLogObserver(ObserveLog);
        CallTrace_SetReader(ObserveCall);
        g_scoreUpdates = 0;
        NetManager_SetTrafficSendHook(CountScoreUpdate);
        NetworkCommand_SetSendFn(ObserveList);
        // The mode, mission, team, model and sprite values below are globals shared across tests.
        // Each is put back to a known start here so no test depends on the one before it.
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        GameState_SetGameMission(0);
        NetManager_eTeam = -1;
        NetManager_eRequestedTeam = -1;
        NetManager_eModel = 0;
        NetManager_eFace = 0;
        NetManager_isModelSelect = 1;
        NetManager_nBodySprite = 0;
        NetManager_nFaceSprite = 0;
        *NetManager_GetActiveSettngs() = ServerSettings{};
        // A parentless root task. The manager is created beneath it, and TearDown releases only
        // this root.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
    }
    // The root is deleted first, while the hooks and observers are still installed; the chain
    // closes last.
    void TearDown() override {
        QTask_Delete(ptRoot_);
        CallTrace_SetReader(nullptr);
        NetManager_SetTrafficSendHook(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        NetManager_SetLogObserver(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        GameState_SetGameMission(0);
        vaq2test::CloseChain();
    }

    // Unset parameters stay zeroed by value-initialisation. The name pointer is handed to
    // Client_New as given.
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name = "P", int32_t flags = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = flags;
        params.zName = name;
        return Client_New(ptManager_, &params);
    }
    // Clients 1.. on the teams given in client order.
    void AddTeams(const std::vector<int32_t>& teams) {
        // Ids start at 1, so client ids equal positions in the vector plus one. The auto-balance
        // expectations rely on this (client 2 is the second entry).
        int32_t id = 1;
        for (int32_t team : teams) AddClient(id++, team);
    }

    static std::vector<int32_t> Active() {
        // Room for 64 ids is made, then the vector is shrunk to the count NetManager_GetActiveMaps
        // reports.
        std::vector<int32_t> ids(64);
        ids.resize(static_cast<size_t>(NetManager_GetActiveMaps(ids.data(), 64)));
        return ids;
    }
    static void SetActive(const std::vector<int32_t>& ids) {
        NetManager_ClearActiveMaps();
        // An ASSERT inside a void helper returns only from the helper. The calling test carries
        // on, with the failure recorded and the id printed.
        for (int32_t id : ids) ASSERT_EQ(NetManager_SetMapActive(id), 1) << id;
    }
    // Runs one script line and returns its integer result. The script-bound functions are reached
    // through this.
    static int32_t Eval(const std::string& expression) { return Script_ParseLineInt32(expression.c_str()); }

    vaq2test::TempDir dir_;
    // cwd_ is initialised from dir_.path(). Declaring it after dir_ guarantees the directory
    // object is built first.
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
};

// ---- Team manager ----

TEST_F(TeamsTest, ScoresNeverFallBelowZeroAndOnlyAChangeIsSent) {
    ASSERT_NE(TeamManager_GetTeamManager(), nullptr);
    // Exactly one connected client, so each score change shows up as exactly one counted message.
    AddClient(1, 0);  // one player receives each update
    // Team 0 starts at 0, so adding -3 clamps back to 0. The value is unchanged, so the
    // expectation below requires that nothing is sent.
    TeamManager_AddScore(-3, 0);
    EXPECT_EQ(TeamManager_GetScore(0), 0);
    EXPECT_TRUE(ScoreUpdates() == 0u);
    TeamManager_AddScore(2, 1);
    // Team 7 is folded into team 0, and so is -1 (read below). After these two calls, team 0 holds
    // 4 and team 1 holds 2.
    TeamManager_AddScore(4, 7);  // any team but 1 is team 0
    EXPECT_EQ(TeamManager_GetScore(1), 2);
    EXPECT_EQ(TeamManager_GetScore(0), 4);
    EXPECT_EQ(TeamManager_GetScore(-1), 4);
    // The maximum is taken over both teams: max(4, 2) = 4.
    EXPECT_EQ(TeamManager_GetMaxScore(), 4);
    EXPECT_EQ(ScoreUpdates(), 2u);
    // 2 - 10 clamps to 0. That is a change from 2, so a third update goes out.
    TeamManager_AddScore(-10, 1);
    EXPECT_EQ(TeamManager_GetScore(1), 0);
    EXPECT_EQ(ScoreUpdates(), 3u);
    // Setting and clearing send nothing.
    TeamManager_SetScore(1, 9);
    TeamManager_ClearScore();
    EXPECT_EQ(TeamManager_GetMaxScore(), 0);
    EXPECT_EQ(ScoreUpdates(), 3u);
    // Without a team manager there is no score.
    QTask_Delete(&TeamManager_GetTeamManager()->tQTask);
    EXPECT_EQ(TeamManager_GetScore(0), -1);
    TeamManager_AddScore(1, 0);
    EXPECT_EQ(ScoreUpdates(), 3u);
}

TEST_F(TeamsTest, TheFairTeamIsTheSmallerOneElseTheWantedOne) {
    // Worked cases, with team 0 logged as GOOD and team 1 as BAD. {0,0,1} is 2 against 1, so team
    // 1 is chosen despite the wish for 0. In {0,1,1,-1} the -1 client is not counted, so it is 1
    // against 2 and team 0 is chosen. Even counts, including no clients at all, return the wanted
    // team.
    const struct {
        std::vector<int32_t> teams;
        int32_t wanted;
        int32_t fair;
        const char* line;
    } cases[] = {
        {{0, 0, 1}, 0, 1, "TeamManager: Selecting BAD to balance\n"},
        {{0, 1, 1, -1}, 1, 0, "TeamManager: Selecting GOOD to balance\n"},
        {{0, 1}, 0, 0, "TeamManager: Selecting INPUT TEAM (was balanced\n"},
        {{}, 1, 1, "TeamManager: Selecting INPUT TEAM (was balanced\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Always asks for the first remaining client and deletes it. The loop ends once the
        // manager reports none, which empties the list between cases.
        for (NetworkClient* cl = NetManager_GetNextClient(nullptr); cl; cl = NetManager_GetNextClient(nullptr))
            QTask_Delete(&cl->tQTask);
        // Cleared after the clients are removed and before new ones are added, so only this case's
        // selection line can match.
        g_log.clear();
        AddTeams(c.teams);
        EXPECT_EQ(TeamManager_GetFairTeam(c.wanted), c.fair);
        EXPECT_TRUE(Logged(c.line));
    }
}

TEST_F(TeamsTest, EvenTeamsWithoutAWishGiveEitherTeamAtRandom) {
    AddTeams({0, 1});
    bool seen[2] = {false, false};
    // At most 64 draws, stopping early once both teams have appeared. The wish of -1 with even
    // teams is what selects the random branch.
    for (int i = 0; i < 64 && !(seen[0] && seen[1]); ++i) {
        const int32_t team = TeamManager_GetFairTeam(-1);
        ASSERT_TRUE(team == 0 || team == 1) << team;
        // The ASSERT above guarantees team is 0 or 1 before it is used as an index.
        seen[team] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_TRUE(Logged("TeamManager: Selecting RANDOM TEAM (was balanced)\n"));
}

TEST_F(TeamsTest, AClientOnAnUnknownTeamCountsAsNone) {
    // Teams 5 and -1 fall into neither count, so the counts are 1 against 0. The fair team for a
    // wish of 0 is then 1. Counting clients by exact team value still finds the client on team 5.
    AddClient(1, 0);
    AddClient(2, 5, "Odd");
    AddClient(3, -1, "Lost");
    int32_t n0 = -1, n1 = -1;
    TeamManager_CountPlayers(&n0, &n1);
    EXPECT_EQ(n0, 1);
    EXPECT_EQ(n1, 0);
    EXPECT_TRUE(Logged("GetFairTeam: Player on TEAM_NONE, player name=Odd\n"));
    EXPECT_TRUE(Logged("GetFairTeam: Player on TEAM_NONE, player name=Lost\n"));
    EXPECT_EQ(TeamManager_GetFairTeam(0), 1);
    EXPECT_EQ(TeamManager_GetNumberOfTeamClients(5), 1);
}

TEST_F(TeamsTest, AutoBalanceAsksHalfTheDifferenceToChangeSides) {
    // Requests equal half the difference, rounded down. 5 against 2 differs by 3, so 1 request; 4
    // against 3 differs by 1, so none. With auto-balance off nothing is asked. In the last case
    // team 1 leads 5 to 1, so 2 requests go out, in id order, to clients not on team 0, starting
    // with client 1 on -1.
    const struct {
        std::vector<int32_t> teams;
        bool isAutoBalance;
        std::vector<std::string> requests;
    } cases[] = {
        // 5 against 2: one request, to the first client not on team 1.
        {{1, 0, 0, 0, 0, 1, 0}, true, {"NetworkCommand_RemoteEval NetManager_RequestTeamChange(1) 2 0"}},
        {{0, 0, 0, 0, 1, 1, 1}, true, {}},  // 4 against 3
        {{0, 0, 0, 0, 0}, false, {}},
        // Clients without a team are asked as well.
        {{-1, 1, 1, 1, 1, 1, 0},
         true,
         {"NetworkCommand_RemoteEval NetManager_RequestTeamChange(0) 1 0",
          "NetworkCommand_RemoteEval NetManager_RequestTeamChange(0) 2 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.teams));
        for (NetworkClient* cl = NetManager_GetNextClient(nullptr); cl; cl = NetManager_GetNextClient(nullptr))
            QTask_Delete(&cl->tQTask);
        g_calls.clear();
        g_log.clear();
        AddTeams(c.teams);
        NetManager_GetActiveSettngs()->isAutoBalance = c.isAutoBalance ? 1 : 0;
        TeamManager_Rebalance();
        EXPECT_EQ(CallsStartingWith("NetworkCommand_RemoteEval"), c.requests);
        // The balanced line is expected only when auto-balance is on and no request was made. A
        // disabled balance logs neither this line nor any request.
        EXPECT_EQ(Logged("TeamManager_Rebalance: Teams are balanced\n"), c.isAutoBalance && c.requests.empty());
        size_t logged = 0;
        for (const std::string& line : g_log)
            if (line.rfind("NetManager_RequestTeamChange: Requesting [", 0) == 0) ++logged;
        EXPECT_EQ(logged, c.requests.size());
    }
    // Checked after the loop, so it reads the last case's log. There client 2 was asked to join
    // team 0; this line has no trailing newline.
    EXPECT_TRUE(Logged("NetManager_RequestTeamChange: Requesting [2] to team 0"));
}

// ---- Map control ----

TEST_F(TeamsTest, LimitsAreLoadedFromTheConfiguration) {
    // Minutes become milliseconds (20 × 60000 = 1200000), and 0 turns a limit off (-1). 200 rounds
    // clamps to 127. Negative minutes and scores mean off. 100000 minutes is cut to the maximum
    // minutes × 60000, and a score of 127 passes unchanged.
    const struct {
        int32_t rounds, minutes, score;
        int32_t roundLimit, timeLimit, scoreLimit;
    } cases[] = {
        {3, 20, 5, 3, 1200000, 5},
        {0, 0, 0, -1, -1, -1},
        // Round and score limits travel as signed bytes; a time below a minute
        // is off and one too long for 32-bit milliseconds is cut.
        {200, -3, -7, 127, -1, -1},
        {-1, 100000, 127, -1, MAPCONTROL_MAX_TIME_MINUTES * 60000, 127},
    };
    MapControl* c = MapControl_GetControl();
    ASSERT_NE(c, nullptr);
    char text[128];
    // Before any configuration is loaded, both status texts show placeholders and no map change is
    // decided.
    MapControl_PrintUnlocMapStat(text, sizeof text);
    EXPECT_STREQ(text, "NO DATA");
    MapControl_PrintMapStat(text, sizeof text);
    EXPECT_STREQ(text, "[mp/WaitingforData...]");
    EXPECT_EQ(MapControl_isChangeMapNow(), 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.minutes);
        ServerConfig config{};
        config.nMapMaxRounds = k.rounds;
        config.nMapMaxTime = k.minutes;
        config.nMapMaxTeamScore = k.score;
        MapControl_LoadServerConfig(&config);
        EXPECT_EQ(c->nRoundLimit, k.roundLimit);
        EXPECT_EQ(c->nTimeLimit, k.timeLimit);
        EXPECT_EQ(c->nScoreLimit, k.scoreLimit);
        // Every load marks the state valid, whatever the limits.
        EXPECT_EQ(c->isStateValid, 1);
    }
    // Every limit off: the status shows them off.
    ServerConfig off{};
    // With every limit at 0, the server reset leaves no end time (-1). The status then shows each
    // limit as OFF, and the unlocalised text is four spaces.
    off.nMapMaxTeamScore = 0;
    MapControl_LoadServerConfig(&off);
    MapControl_ServerReset();
    EXPECT_EQ(c->nMapEndTime, -1);
    MapControl_PrintMapStat(text, sizeof text);
    EXPECT_STREQ(text, " [mp/Round mp/OFF mp/Score mp/OFF mp/Time mp/OFF]");
    MapControl_PrintUnlocMapStat(text, sizeof text);
    EXPECT_STREQ(text, "    ");
}

TEST_F(TeamsTest, TheMapChangesWhenARoundTimeOrScoreLimitIsReached) {
    MapControl* c = MapControl_GetControl();
    ASSERT_NE(c, nullptr);
    ServerConfig config{};
    config.nMapMaxRounds = 3;
    config.nMapMaxTeamScore = 5;
    MapControl_LoadServerConfig(&config);
    MapControl_ServerReset();
    // A server reset starts the count at round 1, not 0.
    EXPECT_EQ(c->nRoundsPlayed, 1);
    // Round limit 3: the change comes once 4 rounds are counted.
    for (int32_t rounds = 1; rounds <= 3; ++rounds) {
        EXPECT_EQ(c->nRoundsPlayed, rounds);
        EXPECT_EQ(MapControl_isChangeMapNow(), 0) << rounds;
        MapControl_ServerRoundComplete();
    }
    EXPECT_EQ(MapControl_isChangeMapNow(), 1);
    // Score limit 5: 4 and 2 play on, 5 and 2 change.
    MapControl_ServerReset();
    // The higher team score is what is compared. 4 is below the limit of 5; reaching exactly 5
    // triggers the change.
    TeamManager_SetScore(0, 2);
    TeamManager_SetScore(1, 4);
    EXPECT_EQ(MapControl_isChangeMapNow(), 0);
    TeamManager_SetScore(1, 5);
    EXPECT_EQ(MapControl_isChangeMapNow(), 1);
    // Time: the end time passed, across the wrap of the session clock too.
    TeamManager_ClearScore();
    const int32_t now = NetManager_GetTimer();
    // One minute ahead is not due; one millisecond past the session timer is due.
    c->nMapEndTime = now + 60000;
    EXPECT_EQ(MapControl_isChangeMapNow(), 0);
    c->nMapEndTime = now - 1;
    EXPECT_EQ(MapControl_isChangeMapNow(), 1);
    // Without valid state nothing is decided.
    MapControl_ClearClientState();
    EXPECT_EQ(MapControl_isChangeMapNow(), 0);
}

TEST_F(TeamsTest, StatusTextsShowTheLimitsReached) {
    MapControl* c = MapControl_GetControl();
    ASSERT_NE(c, nullptr);
    ServerConfig config{};
    config.nMapMaxRounds = 3;
    config.nMapMaxTime = 20;
    config.nMapMaxTeamScore = 5;
    MapControl_LoadServerConfig(&config);
    // Five rounds are shown as 3/3, capped at the limit.
    c->nRoundsPlayed = 5;
    TeamManager_SetScore(1, 2);
    // 125900 ms is 125 whole seconds, shown as 02:05. The 900 ms margin absorbs the time the test
    // takes, because the display drops partial seconds.
    c->nMapEndTime = NetManager_GetTimer() + 125900;  // 2:05 left, whatever the few ms the test takes
    char text[128];
    MapControl_PrintMapStat(text, sizeof text);
    EXPECT_STREQ(text, " [mp/Round (3/3) mp/Score (2/5) mp/Time 02:05]");
    MapControl_PrintUnlocMapStat(text, sizeof text);
    EXPECT_STREQ(text, "roundlimit_3/3  scorelimit_2/5  timeleft_02:05");
    // 500 ms left has no whole second and shows as 00:00.
    c->nMapEndTime = NetManager_GetTimer() + 500;  // under a second
    MapControl_PrintUnlocMapStat(text, sizeof text);
    EXPECT_STREQ(text, "roundlimit_3/3  scorelimit_2/5  timeleft_00:00");
    // A small buffer is cut and terminated.
    char small[8];
    // An 8-byte buffer holds 7 characters plus the terminator.
    MapControl_PrintUnlocMapStat(small, sizeof small);
    EXPECT_STREQ(small, "roundli");
}

TEST_F(TeamsTest, TheStateTravelsInTheSettingsAndTheTeamScoreMessage) {
    MapControl* c = MapControl_GetControl();
    ASSERT_NE(c, nullptr);
    ServerConfig config{};
    config.nMapMaxRounds = 4;
    config.nMapMaxTime = 20;
    // A team score of 0 is written to the settings as -1, meaning off.
    config.nMapMaxTeamScore = 0;
    MapControl_LoadServerConfig(&config);
    c->nRoundsPlayed = 2;
    c->nMapEndTime = 0x01020304;
    ServerSettings settings{};
    MapControl_WriteState(&settings);
    EXPECT_EQ(settings.nMapRound, 2);
    EXPECT_EQ(settings.nMapRoundLimit, 4);
    EXPECT_EQ(settings.nTeamScoreLimit, -1);
    EXPECT_EQ(settings.nMapEndTime, 0x01020304);
    EXPECT_EQ(settings.nMapTimeLimit, 1200000);

    c->isLoading = 1;
    uint8_t body[MAPCONTROL_TSCR_SIZE];
    // 0xEE marks bytes that the call leaves alone.
    std::memset(body, 0xEE, sizeof body);
    MapControl_WriteToScoreUpdate(body);
    // The round sits at offset 16 and the end time at offset 20, both as 4 little-endian bytes:
    // 0x01020304 is stored as 04 03 02 01. The loading flag is the byte at 44.
    const uint8_t round[] = {2, 0, 0, 0}, end[] = {4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(body + 16, round, 4), 0);
    EXPECT_EQ(std::memcmp(body + 20, end, 4), 0);
    EXPECT_EQ(body[44], 1);
    EXPECT_EQ(body[24], 0xEE);  // other fields are the message's

    // A client that held a positive time limit takes the server's "none".
    MapControl_ClearClientState();
    // The control still holds the 1200000 ms limit from the loaded configuration. Reading -1 from
    // the settings must replace it rather than keep it.
    settings.nMapTimeLimit = -1;
    settings.nMapEndTime = -1;
    settings.nMapRound = 3;
    MapControl_ReadState(&settings);
    EXPECT_EQ(c->nTimeLimit, -1);
    EXPECT_EQ(c->nMapEndTime, -1);
    EXPECT_EQ(c->nRoundsPlayed, 3);
    EXPECT_EQ(c->isStateValid, 1);
    MapControl_ClearClientState();
    // Cleared before the read, so round, end time, loading flag and validity can only come from
    // the message body.
    body[44] = 0;
    MapControl_ReadFromScoreUpdate(body);
    EXPECT_EQ(c->nRoundsPlayed, 2);
    EXPECT_EQ(c->nMapEndTime, 0x01020304);
    EXPECT_EQ(MapControl_IsLoading(), 0);
    EXPECT_EQ(c->isStateValid, 1);
}

TEST_F(TeamsTest, TeamScoresGoOutEveryTenSecondsAndWithTheLoadingFlagLogged) {
    MapControl* c = MapControl_GetControl();
    ASSERT_NE(c, nullptr);
    // One client, so each timed update counts once.
    AddClient(1, 0);  // one player receives each update
    // Called straight after setup, this sends nothing.
    MapControl_SendTimedScoreUpdate(c);
    EXPECT_TRUE(ScoreUpdates() == 0u);
    // Moving the last update back by 10001 ms makes one due. The second immediate call finds it
    // recently sent and sends nothing.
    c->nLastScoreUpdate = Timer_Read() - 10001;
    MapControl_SendTimedScoreUpdate(c);
    MapControl_SendTimedScoreUpdate(c);
    EXPECT_EQ(ScoreUpdates(), 1u);
    MapControl_SetLoading(1);
    EXPECT_EQ(MapControl_IsLoading(), 1);
    MapControl_SetLoading(0);
    EXPECT_EQ(MapControl_IsLoading(), 0);
    // The log texts are matched exactly as written, including "toTRUE" with no space.
    EXPECT_TRUE(Logged("MapControl_SetLoading(): set toTRUE\n"));
    EXPECT_TRUE(Logged("MapControl_SetLoading(): set to FALSE\n"));
}

// ---- Map lists ----

TEST_F(TeamsTest, TheAvailableMapsAreTheMultiplayerMissionsByIdAndTheCycleWraps) {
    // Multiplayer missions come back sorted by id, and single-player mission 8 is excluded.
    std::vector<int32_t> available(16);
    available.resize(static_cast<size_t>(NetManager_GetAvailableMaps(available.data(), 16)));
    EXPECT_EQ(available, (std::vector<int32_t>{2, 3, 4, 5, 7, 9}));
    EXPECT_EQ(NetManager_GetFirstActiveMap(), -1);
    SetActive({3, 5, 7});
    EXPECT_EQ(NetManager_GetFirstActiveMap(), 3);
    const struct {
        int32_t current, next;
    } cases[] = {{7, 3}, {9, 3}, {3, 5}, {5, 7}, {0, 3}};
    for (const auto& k : cases) {
        GameState_SetGameMission(k.current);
        EXPECT_EQ(NetManager_GetNextMap(), k.next) << k.current;
    }
    // An empty cycle plays the current map again.
    NetManager_ClearActiveMaps();
    GameState_SetGameMission(7);
    EXPECT_EQ(NetManager_GetNextMap(), 7);
}

TEST_F(TeamsTest, AServerStartingWithAMissionPlaysItFirst) {
    SetActive({3, 5});
    // The server flags are process-wide, so they are saved here and restored after the cases.
    const int32_t wasServer = AppContext_GetServerState();
    const int32_t wasDedicated = AppContext_GetServerDedicatedState();
    const struct {
        int32_t isServer, mission;
        std::vector<int32_t> cycle;
    } cases[] = {{0, 5, {3, 5}}, {1, 0, {3, 5}}, {1, 5, {5, 3}}, {1, 5, {5, 3}}, {1, 77, {5, 3}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mission);
        // The manager is recreated under the same root for each case. The active list survives
        // this, which the last two cases rely on.
        QTask_Delete(ptManager_);
        AppContext_SetServerState(k.isServer);
        AppContext_SetServerDedicatedState(k.isServer);
        GameState_SetGameMission(k.mission);
        ptManager_ = NetManager_New(ptRoot_);
        EXPECT_EQ(Active(), k.cycle);
    }
    AppContext_SetServerState(wasServer);
    AppContext_SetServerDedicatedState(wasDedicated);
}

TEST_F(TeamsTest, MapsAreActivatedOnceAndOnlyWhenTheyExist) {
    // The second activation of 4 returns 0, as does mission 99, which does not exist. Deactivation
    // likewise succeeds only once.
    EXPECT_EQ(NetManager_SetMapActive(4), 1);
    EXPECT_EQ(NetManager_SetMapActive(4), 0);
    EXPECT_EQ(NetManager_SetMapActive(99), 0);
    EXPECT_EQ(NetManager_isMapActive(4), 1);
    EXPECT_EQ(NetManager_SetMapInactive(4), 1);
    EXPECT_EQ(NetManager_SetMapInactive(4), 0);
    // The console commands answer the requester.
    std::vector<std::string> answers;
    // 2 is activated, then refused as a duplicate. 42 is refused as unknown, 2 is removed, and a
    // second removal reports it already inactive. Every script call itself returns 0; the answer
    // is read from the evaluation response, which is emptied before each call.
    for (const char* call : {"activatemap(2)", "activatemap(2)", "NetManager_SetMapActive(42)", "deactivatemap(2)",
                             "NetManager_SetMapInActive(2)"}) {
        NetworkCommand_SetEvalResponse("");
        EXPECT_EQ(Eval(call), 0);
        answers.emplace_back(NetworkCommand_GetEvalResponse());
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"Map added to list", "Map already active or does not exist",
                                                 "Map already active or does not exist", "Map removed from list",
                                                 "Map already inactive"}));
    // 4 was deactivated and 2 removed again, so the cycle ends empty.
    EXPECT_TRUE(Active().empty());
}

TEST_F(TeamsTest, TheMenuMovesEntriesWithinTheCycle) {
    const struct {
        const char* call;
        std::vector<int32_t> before, after;
    } cases[] = {
        {"NetManager_MoveActiveListItemUp(0,5)", {3, 5, 7}, {5, 3, 7}},
        {"NetManager_MoveActiveListItemUp(0,3)", {3, 5, 7}, {3, 5, 7}},
        {"NetManager_MoveActiveListItemDown(0,3)", {3, 5, 7}, {5, 7, 3}},
        {"NetManager_MoveActiveListItemDown(0,7)", {3, 5, 7}, {3, 5, 7}},
        {"NetManager_MoveItemToAvailableList(0,5)", {3, 5, 7}, {3, 7}},
        {"NetManager_MoveItemToActiveList(0,2)", {3}, {3, 2}},
        {"NetManager_MoveItemToActiveList(0,77)", {3}, {3}},  // no such mission
        {"NetManager_ClearActiveList(0)", {3, 5}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        SetActive(k.before);
        Eval(k.call);
        EXPECT_EQ(Active(), k.after);
    }
    // The menu adds an entry again, and takes every copy away.
    SetActive({3});
    Eval("NetManager_MoveItemToActiveList(0,3)");
    Eval("NetManager_MoveItemToActiveList(0,5)");
    EXPECT_EQ(Active(), (std::vector<int32_t>{3, 3, 5}));
    EXPECT_EQ(Eval("NetManager_GetActiveMapCount()"), 3);
    EXPECT_EQ(Eval("NetManager_GetNumberOfMissionsInActiveList(0)"), 3);
    // Removing 3 through the menu drops both copies.
    Eval("NetManager_MoveItemToAvailableList(0,3)");
    EXPECT_EQ(Active(), (std::vector<int32_t>{5}));
}

TEST_F(TeamsTest, TheCycleIsWrittenAsActivateLines) {
    SetActive({2, 4});
    // The LOCAL: path lands in the working directory, which is the fixture's temporary directory.
    File* file = File_New("LOCAL:cycle.cfg", "w");
    ASSERT_NE(file, nullptr);
    NetManager_WriteActiveMaps(file, "activatemap");
    // The file object is deleted before its contents are read back.
    File_Delete(file);
    // One line per cycle entry, in cycle order, each "lo <command> <id>" ended by CRLF.
    EXPECT_EQ(vaq2test::ReadFile(dir_.file("cycle.cfg")), "lo activatemap 2\r\nlo activatemap 4\r\n");
}

TEST_F(TeamsTest, TheSharedRandomNumberIsTheSameOnEverySideThatDrewAlike) {
    // Each draw is the shared integer modulo n, plus 1, so 1..6 here. NetManager_SetRandom
    // advances the integer between draws.
    for (int i = 0; i < 20; ++i) {
        const int32_t r = Eval("NetManager_GetRandom(6)");
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 6);
        EXPECT_EQ(r, NetManager_nRandomInt % 6 + 1);
        NetManager_SetRandom();
    }
    EXPECT_GE(NetManager_nRandomInt, 0);
    EXPECT_EQ(Eval("NetManager_RandomInt"), NetManager_nRandomInt);
    // A bound of 0 or below gives -1, a bound of 1 always gives 1, and no argument gives 0.
    EXPECT_EQ(Eval("NetManager_GetRandom(0)"), -1);
    EXPECT_EQ(Eval("NetManager_GetRandom(-4)"), -1);
    EXPECT_EQ(Eval("NetManager_GetRandom(1)"), 1);
    EXPECT_EQ(Eval("NetManager_GetRandom()"), 0);
    // Another side opens the module and draws as often: the same number.
    NetManager_CloseMapLists();
    NetManager_OpenMapLists();
    const int32_t first = Eval("NetManager_GetRandom(6)");
    NetManager_SetRandom();
    const int32_t second = NetManager_nRandomInt;
    NetManager_CloseMapLists();
    NetManager_OpenMapLists();
    EXPECT_EQ(Eval("NetManager_GetRandom(6)"), first);
    NetManager_SetRandom();
    EXPECT_EQ(NetManager_nRandomInt, second);
}

// ---- Player setup ----

TEST_F(TeamsTest, ATeamChangeRequestIsKeptOnlyForATeamInANetworkGame) {
    const struct {
        int32_t mode;
        const char* call;
        int32_t requested;
    } cases[] = {
        {GAME_GAMEMODE_MULTIPLAYER, "NetManager_RequestTeamChange(1)", 1},
        {GAME_GAMEMODE_MULTIPLAYER, "NetManager_RequestTeamChange(-1)", -1},
        {GAME_GAMEMODE_MULTIPLAYER, "NetManager_RequestTeamChange(2)", 0},
        {GAME_GAMEMODE_SINGLEPLAYER, "NetManager_RequestTeamChange(1)", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        GameState_SetGameMode(k.mode);
        NetManager_eRequestedTeam = 0;
        EXPECT_EQ(Eval(k.call), 0);
        EXPECT_EQ(NetManager_eRequestedTeam, k.requested);
    }
    EXPECT_TRUE(Logged("NetManager_RequestTeamChangedCB: Called with valid arg=1\n"));
    EXPECT_FALSE(Logged("NetManager_RequestTeamChangedCB: Called with valid arg=2\n"));
}

TEST_F(TeamsTest, TheModelMenuDressesTheLocalPlayer) {
    // Without a local record nothing is chosen.
    EXPECT_EQ(Eval("NetManager_GetActiveBody(0)"), -1);
    EXPECT_TRUE(Logged("NetManager_GetActiveBody called with no local client.\n"));
    NetworkClient* local = AddClient(0, 1, "Me", CLIENT_FLAG_LOCAL);
    // While model selection is on, any body index returns the local team (1). Face queries return
    // -1.
    EXPECT_EQ(Eval("NetManager_GetActiveBody(2)"), 1);  // choosing: every body shows its team
    EXPECT_EQ(Eval("NetManager_GetActiveFace(0)"), -1);
    local->nTeam = 0;
    Eval("NetManager_SetTeam(1)");
    EXPECT_EQ(local->nTeam, 1);
    EXPECT_EQ(NetManager_eTeam, 1);
    EXPECT_EQ(Eval("NetManager_IsModelSelect()"), 1);
    // A model outside the tables is refused.
    Eval("NetManager_SetModel(3)");
    EXPECT_EQ(NetManager_isModelSelect, 1);
    Eval("NetManager_SetModel(1)");
    EXPECT_EQ(local->nModel, 1);
    EXPECT_EQ(Eval("NetManager_IsModelSelect()"), 0);
    EXPECT_EQ(Eval("NetManager_GetActiveBody(1)"), 1);
    EXPECT_EQ(Eval("NetManager_GetActiveBody(2)"), -1);
    EXPECT_EQ(Eval("NetManager_GetActiveFace(0)"), 4);
    Eval("NetManager_SetFace(3)");
    EXPECT_EQ(local->nFace, 3);
    EXPECT_EQ(NetManager_eFace, 3);
    EXPECT_STREQ(local->zModelName, "les3_1");
    // A human task attached through a reference. Setting the face now also sets that body's team
    // and model.
    QTask* body = QTask_NewFn(ptRoot_, Human_GetQTaskType(), nullptr);
    local->ptHuman = QTask_NewQTaskRef(body);
    Eval("NetManager_SetFace(2)");
    EXPECT_EQ(Human_GetTeam(body), 1);
    // Without the model in the data a network body wears its side's default.
    EXPECT_STREQ(Human_Get(body)->zModel, GameState_GetGameMode() == 1 ? HUMAN_DEFAULT_MODEL_BAD : "les2_1");
    QTask_DeleteQTaskRef(local->ptHuman);
    local->ptHuman = nullptr;
    // Setting the face marked the settings changed. The flag is cleared so the name step can be
    // checked on its own.
    EXPECT_EQ(NetManager_GetManager()->isSettingsChanged, 1);
    NetManager_GetManager()->isSettingsChanged = 0;
    // The name goes to the record and the configuration, cut to their fields.
    Eval("NetManager_SetName(\"" + std::string(100, 'n') + "\")");
    EXPECT_EQ(std::string(local->zName), std::string(63, 'n'));
    EXPECT_EQ(std::string(ClientConfig_tClientConfig.zPlayerName), std::string(63, 'n'));
    EXPECT_EQ(NetManager_GetManager()->isSettingsChanged, 1);
    // The configuration is global, so the player name is put back to a fixed name for the tests
    // that follow.
    std::snprintf(ClientConfig_tClientConfig.zPlayerName, sizeof ClientConfig_tClientConfig.zPlayerName, "Tolve");
}

}  // namespace

namespace {

TEST_F(TeamsTest, ThePictureMenusCycleThroughTheThreeModels) {
    // With no local client nothing is counted, and the body sprite stays at 0.
    EXPECT_EQ(Eval("NetManager_CollectBodyPics(0)"), 0);  // no local player: nothing counted
    EXPECT_EQ(NetManager_nBodySprite, 0);
    AddClient(0, 0, "Me", CLIENT_FLAG_LOCAL);
    const struct {
        const char* call;
        int32_t body, face;
    } steps[] = {
        {"NetManager_CollectFacePics(0)", 0, 1}, {"NetManager_CollectBodyPics(0)", 1, 1},
        {"NetManager_CollectBodyPics(0)", 2, 1}, {"NetManager_CollectBodyPics(0)", 3, 1},
        {"NetManager_CollectBodyPics(0)", 1, 0},  // both start again after the third model
        {"NetManager_SetTeam(0)", 0, 0},
    };
    for (const auto& k : steps) {
        Eval(k.call);
        EXPECT_EQ(NetManager_nBodySprite, k.body) << k.call;
        EXPECT_EQ(NetManager_nFaceSprite, k.face) << k.call;
    }
}

// A plain TEST, not the fixture. Death tests run in a child process, and a suite name ending in
// DeathTest makes gtest run it before the others.
TEST(TeamsDeathTest, ALostSessionStopsTheProgram) {
    // The child must exit with code 1 and print "Session lost" on stderr, which EXPECT_EXIT
    // matches as a regular expression.
    EXPECT_EXIT(NetManager_SessionLostCB(), testing::ExitedWithCode(1), "Session lost");
}

}  // namespace
