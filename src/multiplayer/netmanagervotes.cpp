// Level restart and map change on every machine of the session: the server
// raises its loading flag, orders the clients through remote evaluations and
// restarts or changes its own level; a client follows the flag in the team
// scores. Also the game-started flag and the players' map and kick votes.
#include "multiplayer/netmanagervotes.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "level/mission.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/teammanager.h"
#include "script/symbol.h"

namespace {

// The command a remote evaluation asked for, kept in Votes_t until NetManager_RunPendingMapCommand
// takes it at the manager's next run.
enum PendingCommand : int32_t { PENDING_NONE, PENDING_RESTART, PENDING_CHANGE_MAP };

// Module state, reset to these defaults by both NetManager_OpenVotes and NetManager_CloseVotes.
// Schedule writes ePending and nPendingMap and NetManager_RunPendingMapCommand clears them.
// isHolding makes sure exactly one PopBufferingState follows the PushBufferingState made in
// Schedule.
struct VotesState {
    int32_t isGameStarted = 0;
    int32_t ePending = PENDING_NONE;
    // -1 while nothing is pending or the pending command is a restart; only a map change carries a
    // mission ID.
    int32_t nPendingMap = -1;
    int32_t isHolding = 0;  // a client holds back messages until the command has run
};
VotesState Votes_t;

// A vote table holds at most this many different candidates.
constexpr int32_t VOTES_MAX_CANDIDATES = 32;
// How a client waits for the server's loading flag.
constexpr int32_t VOTES_WAIT_STEPS = 2;
// Arguments for NetManager_WaitUntilState, in the units that function takes: the steps, the pause
// between checks and the limit before giving up.
constexpr float VOTES_WAIT_PAUSE = 0.2f;
constexpr float VOTES_WAIT_TIMEOUT = 50.0f;

// The code treats network ID 0 as the server throughout, as in the nLocalNetworkID == 0 checks
// below.
bool IsServer() { return NetManager_GetLocalNetworkID() == 0; }
// True only while the server is handling a remote evaluation, which is the only time the
// requester's network ID can be read for a vote.
bool IsRemoteOnServer() { return NetworkCommand_isRemoteEval() && IsServer(); }

void Reply(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Text longer than 127 characters is cut by vsnprintf; the formatted text becomes the response of
// the evaluation being handled.
void Reply(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetworkCommand_SetEvalResponse(text);
}

// Builds a command such as "NetManager_KickPlayer(5)" from a format with one integer and hands it
// to NetworkCommand_RemoteEval; text longer than the reply buffer is cut.
void EvalAtServer(const char* format, int32_t value) {
    char text[NETWORKCOMMAND_REPLY_SIZE];
    std::snprintf(text, sizeof text, format, value);
    NetworkCommand_RemoteEval(text, 0, 0);
}

// Players vote only for maps a network game can load.
bool IsMultiplayerMap(int32_t missionID) {
    // An unknown ID gives a null mission and so false, and the vote is not recorded.
    const Mission* mission = Mission_GetMissionFromID(missionID);
    return mission && mission->eGameMode == MISSION_GAMEMODE_MULT;
}

// The push and the pop must use the same label, so both go through this one constant.
constexpr char VOTES_HOLD_LABEL[] = "NetManager: map command pending";

// A later map change wins over a pending restart; a restart does not undo a
// pending map change. A client holds back the messages that follow the
// command until it has run, as if it ran at once: the server's report that it
// finished loading must not be taken before the client has begun.
void Schedule(int32_t command, int32_t missionID) {
    // Worked case: with a change to map 4 pending, a restart arrives and is ignored, so map 4
    // still runs. With a restart pending, a change to map 7 replaces it.
    if (command == PENDING_RESTART && Votes_t.ePending == PENDING_CHANGE_MAP) return;
    Votes_t.ePending = command;
    Votes_t.nPendingMap = missionID;
    // Only the first command while not holding pushes; later commands keep the same hold, so one
    // ReleaseHold balances it. The server never holds.
    if (!IsServer() && !Votes_t.isHolding) {
        NetManager_PushBufferingState(1, VOTES_HOLD_LABEL);
        Votes_t.isHolding = 1;
    }
}

// Can be called on every exit path: only the first call after a hold pops, and later calls return
// at once.
void ReleaseHold() {
    if (!Votes_t.isHolding) return;
    Votes_t.isHolding = 0;
    NetManager_PopBufferingState(VOTES_HOLD_LABEL);
}

// A client waits for the server's loading flag; when the server stays silent
// the session is left (false).
bool AwaitServerLoading(int32_t state) {
    // On timeout the session is left and the program quits; callers must return at once without
    // finishing the restart.
    if (NetManager_WaitUntilState(state, VOTES_WAIT_STEPS, VOTES_WAIT_PAUSE, VOTES_WAIT_TIMEOUT)) return true;
    NetManager_LogMessage("NetManager_LocalRestartMap: Server did not send map finished, exiting game...\n");
    NetManager_LeaveGame();
    NetManager_Quit();
    return false;
}

// One row of the vote table: the voted-for ID (map or player) and how many clients chose it.
struct Candidate {
    int32_t nID;
    int32_t nCount;
};

// Counts the clients' kick or map votes; the winner is the first candidate in
// client order with the highest count. False when nobody voted or the table
// overflowed (logged).
bool Tally(bool isKick, Candidate* winner) {
    // A fixed table searched in a straight line; rows keep the order of first appearance in the
    // client list.
    Candidate table[VOTES_MAX_CANDIDATES];
    int32_t used = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        // -1 is a client that has not voted; it adds no row.
        const int32_t vote = isKick ? c->nKickVote : c->nMapVote;
        if (vote == -1) continue;
        int32_t i = 0;
        while (i < used && table[i].nID != vote) ++i;
        // A new candidate starts at 0 and is counted by the increment below, like a known one.
        if (i == used) {
            // A 33rd distinct candidate ends the whole count with false, so no winner is chosen
            // even if one had enough votes.
            if (used == VOTES_MAX_CANDIDATES) {
                NetManager_LogMessage(isKick ? "NetManager_CountKickVotes: Bug: Failed to register vote. Exiting votecount.\n"
                                             : "NetManager_CountMapVotesCB: Bug: Failed to register vote. Exiting votecount.\n");
                return false;
            }
            table[used++] = Candidate{vote, 0};
        }
        ++table[i].nCount;
    }
    // Ties keep the earlier row because only a strictly higher count replaces the winner. Votes A,
    // B, B, A give A 2 and B 2, so A wins.
    if (used == 0) return false;
    *winner = table[0];
    for (int32_t i = 1; i < used; ++i)
        if (table[i].nCount > winner->nCount) *winner = table[i];
    return true;
}

// ---- Script functions ----

ScriptValue GotoMapCB(ScriptContext, ScriptArgs* args) {
    // The script command form of NetManager_GotoMap, which adds an existence check on the map that
    // NetManager_GotoMap itself lacks.
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_printf("NetManager_GotoMap: Invalid parameters\n");
        return ScriptValue_Int(0);
    }
    const int32_t missionID = Script_EvalArgInt(args, 0);
    if (!Mission_GetMissionFromID(missionID)) {
        DebugConsole_printf("NetManager_GotoMap: Invalid map number\n");
        // The console's operator reads only the answer.
        Reply("No such map: %d", missionID);
        return ScriptValue_Int(0);
    }
    // Returns 1 once the map exists, even if NetManager_GotoMap refuses the caller afterwards.
    NetManager_GotoMap(missionID);
    return ScriptValue_Int(1);
}

// Returns 1 whether or not NetManager_GotoMap accepts the command.
ScriptValue GotoNextCB(ScriptContext, ScriptArgs*) {
    NetManager_GotoNext();
    return ScriptValue_Int(1);
}

// Only a remote evaluation with super-user rights is obeyed. On a client this is how the
// "NetManager_RestartMap()" order sent by NetManager_InitiateRestart arrives.
ScriptValue RestartMapCB(ScriptContext, ScriptArgs*) {
    if (!NetworkCommand_isRemoteEval() || !NetworkCommand_isRemoteEvalSuper()) {
        Reply("Not remote or not authorized");
        return ScriptValue_Int(0);
    }
    // Only scheduled: the restart runs later in NetManager_RunPendingMapCommand, outside the
    // handling of this packet.
    Schedule(PENDING_RESTART, -1);
    // Only a client acknowledges; on the server the reply is left unset.
    if (!IsServer()) Reply("Restartmap received");
    return ScriptValue_Int(1);
}

ScriptValue VoteMapCB(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_printf("NetManager_VoteMap: Invalid parameters\n");
        return ScriptValue_Int(0);
    }
    const int32_t missionID = Script_EvalArgInt(args, 0);
    // Logs the map before NetManager_VoteMap, which itself refuses local calls and maps that are
    // not multiplayer.
    DebugConsole_printf("NetManager_VoteMapCB(%d)\n", missionID);
    NetManager_VoteMap(missionID);
    return ScriptValue_Int(1);
}

ScriptValue VoteNextCB(ScriptContext, ScriptArgs*) {
    // Votes for whatever NetManager_GetNextMap returns, through the same checks as an explicit map
    // vote.
    const int32_t next = NetManager_GetNextMap();
    DebugConsole_printf("Placing vote for map=%d\n", next);
    NetManager_VoteMap(next);
    return ScriptValue_Int(1);
}

ScriptValue VoteKickCB(ScriptContext, ScriptArgs* args) {
    // Checked first, because the voter can only be found from the remote requester's network ID.
    if (!IsRemoteOnServer()) {
        DebugConsole_printf("NetManager_VoteKick: Not on server or not using remote eval\n");
        return ScriptValue_Int(0);
    }
    NetworkClient* voter = NetManager_GetClientFromNetworkID(NetworkCommand_GetRemoteEvalNetworkID());
    if (!voter) {
        NetManager_LogMessage("Vote messsage received by unknown player\n");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("To vote: 'sv votekick [ID]'");
        return ScriptValue_Int(0);
    }
    const int32_t target = Script_EvalArgInt(args, 0);
    // The target must be a connected client. The reply then goes back to the voter.
    if (!NetManager_GetClientFromNetworkID(target)) {
        Reply("Vote: No such player:[%d]", target);
        return ScriptValue_Int(0);
    }
    // Each client holds one kick vote, so voting again moves it to the new target.
    voter->nKickVote = target;
    // Worked case: 10 players need 4 votes. With 3 votes on player 7 the reply is "3 vote(s) on
    // [7]: 1 more needed". The kick itself happens only in NetManager_CountKickVotes.
    const int32_t votes = NetManager_GetVoteCount(target);
    const int32_t needed = NetManager_GetKickMin();
    if (votes >= needed)
        Reply("[%d] about to be kicked", target);
    else
        Reply("%d vote(s) on [%d]: %d more needed", votes, target, needed - votes);
    // Returns the current count for the target rather than a success flag.
    return ScriptValue_Int(votes);
}

// Each command is registered under a long name and a short console name with the same callback and
// argument count.
constexpr ScriptExport kFunctions[] = {
    {"NetManager_GotoMap", GotoMapCB, 1},       {"gotomap", GotoMapCB, 1},
    {"NetManager_GotoNext", GotoNextCB, 0},     {"gotonext", GotoNextCB, 0},
    {"NetManager_RestartMap", RestartMapCB, 0}, {"restartmap", RestartMapCB, 0},
    {"NetManager_VoteMap", VoteMapCB, 1},       {"votemap", VoteMapCB, 1},
    {"NetManager_VoteNext", VoteNextCB, 0},     {"votenext", VoteNextCB, 0},
    {"NetManager_VoteKick", VoteKickCB, 1},     {"votekick", VoteKickCB, 1},
};

}  // namespace

void NetManager_OpenVotes() {
    // Clearing the state first means no pending command or hold survives from an earlier session.
    Votes_t = VotesState{};
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
}

void NetManager_CloseVotes() {
    // The hold is popped before the state is reset; once isHolding is zeroed, the buffering push
    // could no longer be matched.
    ReleaseHold();
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
    Votes_t = VotesState{};
}

// ---- Game-started flag ----

void NetManager_SetStartGameStatus(int32_t status) {
    // Only a network game keeps it: a running single-player game leaves it alone.
    if (GameState_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER && GameState_GetGame()) return;
    // Any non-zero status is stored as 1, since this flag is returned as is by
    // NetManager_IsShouldSendServerInfo.
    Votes_t.isGameStarted = status ? 1 : 0;
    NetManagerQTask* m = NetManager_GetManager();
    if (status) {
        // The round start is stamped from Timer_Read on start and set to -1 on stop, whenever a
        // manager exists.
        if (m) m->nRoundStart = Timer_Read();
        // The configured client bandwidth is applied again each time a game starts.
        NetManager_SetLocalBandwidth(ClientConfig_tClientConfig.nBandwidth);
        NetManager_LogMessage("GameStarted true\n");
    } else {
        if (m) m->nRoundStart = -1;
        NetManager_LogMessage("GameStarted false\n");
    }
}

// The server info is sent only while the game-started flag is set.
int32_t NetManager_IsShouldSendServerInfo() { return Votes_t.isGameStarted; }

void NetManager_SetLoadingAndSendUpdate(int32_t loading) {
    // Clients learn the loading flag only from the score update, so every change of the flag is
    // followed by an update.
    MapControl_SetLoading(loading);
    NetManager_SendScoreUpdate();
}

// ---- Restart and map change ----

void NetManager_InitiateRestart() {
    // The order matters: the flag is raised and sent before the clients get the restart order, so
    // a client waiting in AwaitServerLoading(1) sees it. Lowering it at the end releases clients
    // waiting for 0.
    NetManager_SetStartGameStatus(0);
    NetManager_SetLoadingAndSendUpdate(1);
    TeamManager_Rebalance();
    NetworkCommand_RemoteEval("NetManager_RestartMap()", 0, 2);
    NetManager_LocalRestartMap();
    // The local restart services the network while loading and can end the session; with no
    // manager left, the flag is not lowered.
    if (!NetManager_GetManager()) return;
    NetManager_UpdateServerSettings();
    NetManager_SetLoadingAndSendUpdate(0);
    NetManager_SetStartGameStatus(1);
}

void NetManager_InitiateChangeMap(int32_t missionID) {
    // Each client's money goes back to the configured start amount and its frags, deaths and third
    // score are zeroed before the change is announced.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        Netshop_SetMoneyAtClient(c->nNetworkID, ServerConfig_tServerConfig.nMoneyStart);
        c->tStats.nFrags = 0;
        c->tStats.nDeaths = 0;
        c->tStats.nScore3 = 0;
    }
    NetManager_SetLoadingAndSendUpdate(1);
    NetManager_SetStartGameStatus(0);
    TeamManager_Rebalance();
    char text[NETWORKCOMMAND_REPLY_SIZE];
    // Produces text such as "NetManager_GotoMap(12)", which each client schedules as a map change
    // through NetManager_GotoMap.
    std::snprintf(text, sizeof text, "NetManager_GotoMap(%d)", missionID);
    NetworkCommand_RemoteEval(text, 0, 2);
    NetManager_ChangeLocalMap(missionID);
    // The local map change can end the session, as in NetManager_InitiateRestart.
    if (!NetManager_GetManager()) return;
    // Incoming messages are held back while the mission state is reset for the new map.
    NetManager_PushBufferingState(1, "NetManager_InitiateChangeMap");
    NetMission_Restart();
    NetManager_PopBufferingState("NetManager_InitiateChangeMap");
}

void NetManager_InitiateChangeToNextMap() {
    NetManager_InitiateChangeMap(NetManager_GetNextMap());
}

// Run by the server from NetManager_InitiateRestart and by a client from
// NetManager_RunPendingMapCommand. A client waits for the server's flag both before and after its
// own restart.
void NetManager_LocalRestartMap() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    const bool isClient = m->nLocalNetworkID != 0;
    // Messages held back since the command are needed when the server has not
    // been seen loading yet.
    if (MapControl_IsLoading() != 1) ReleaseHold();
    if (isClient) {
        NetManager_LogMessage("Waiting for server to start loading...\n");
        // The server's flag at 1 means it has begun loading. On timeout the session is already
        // left, so nothing else runs.
        if (!AwaitServerLoading(1)) return;
        NetManager_SetStartGameStatus(0);
    }
    Client_CancelLocalTalk();
    // Held back until the matching pop below, after the carry-over is loaded.
    NetManager_PushBufferingState(1, "NetManager_LocalRestartMap");
    // Each of these calls keeps the network serviced during the long steps and shows the given
    // text.
    App_RunNetworkInterruptWhileLoading("Netmission restarting...");
    NetMission_Restart();
    NetManager_SetRandom();
    App_RunNetworkInterruptWhileLoading("Initiating common settings...");
    NetManager_InitCommonSettings();
    // The manager is looked up again because it can vanish during the loading interrupts.
    // isMapRestarting is set only around GameState_Restart and the carry-over load.
    if ((m = NetManager_GetManager()) != nullptr) m->isMapRestarting = 1;
    // The mode is read before GameState_Restart and used at the end to choose the mode after the
    // restart.
    const int32_t mode = NetManager_GetMode();
    GameState_Restart();
    App_RunNetworkInterruptWhileLoading("Resurrecting humans...");
    NetManager_ResurrectHumans();
    App_RunNetworkInterruptWhileLoading("Loading carry over...");
    GameState_LoadCarryOverMP(GameState_GetGameMission());
    if ((m = NetManager_GetManager()) != nullptr) m->isMapRestarting = 0;
    App_RunNetworkInterruptWhileLoading("\nNotifying update settings...");
    NetManager_PopBufferingState("NetManager_LocalRestartMap");
    // The vote hold is released only after this function's own buffering has been popped.
    ReleaseHold();
    if (isClient) {
        NetManager_LogMessage("Waiting for server to finish loading...\n");
        // The server's flag back at 0 means it has finished loading; only then does the client
        // mark its game as started.
        if (!AwaitServerLoading(0)) return;
        NetManager_SetStartGameStatus(1);
    }
    // These modes are kept through the restart; any other mode sends the player to the spawn mode.
    const bool isKept = mode == NETMANAGER_MODE_SELECTTEAM || mode == NETMANAGER_MODE_SELECTSKIN ||
                        mode == NETMANAGER_MODE_SPECTATE || mode == NETMANAGER_MODE_SHOP ||
                        mode == NETMANAGER_MODE_LOADED;
    NetManager_SetMode(isKept ? mode : NETMANAGER_MODE_SPAWN);
}

int32_t NetManager_RunPendingMapCommand() {
    // The command is taken and cleared before it runs, so a command scheduled during the run waits
    // for the next call.
    const int32_t command = Votes_t.ePending;
    if (command == PENDING_NONE) return 0;
    const int32_t missionID = Votes_t.nPendingMap;
    Votes_t.ePending = PENDING_NONE;
    Votes_t.nPendingMap = -1;
    // The session that asked for it is gone: nothing to restart.
    NetManagerQTask* m = NetManager_GetManager();
    // Without a manager, server or client, the hold is released and nothing runs.
    if (!m || (!m->ptServer && !m->ptClient)) {
        ReleaseHold();
        return 0;
    }
    const bool isServer = m->nLocalNetworkID == 0;
    if (command == PENDING_RESTART) {
        // The server orders every machine; a client restarts only itself, with its hold released
        // inside NetManager_LocalRestartMap.
        if (isServer)
            NetManager_InitiateRestart();
        else
            NetManager_LocalRestartMap();
        return 1;
    }
    if (isServer) {
        NetManager_InitiateChangeMap(missionID);
    } else {
        // This is the same rule as in NetManager_LocalRestartMap: held messages are let through
        // before the change unless the loading flag is already seen at 1.
        if (MapControl_IsLoading() != 1) ReleaseHold();
        NetManager_ChangeLocalMap(missionID);
        ReleaseHold();
    }
    // The new map begins with a warm-up when one is configured.
    NetMission_SetWarmup(0);
    return 1;
}

// ---- Commands ----

void NetManager_GotoMap(int32_t missionID) {
    // A local console call is refused outright; only remote evaluations go on.
    if (!NetworkCommand_isRemoteEval()) {
        DebugConsole_printf("Must be called using 'sv'\n");
        return;
    }
    if (!NetworkCommand_isRemoteEvalSuper()) {
        Reply("Not authorized to change map");
        return;
    }
    Schedule(PENDING_CHANGE_MAP, missionID);
    // A client acknowledges receipt; the change runs at the manager's next run.
    if (!IsServer()) Reply("Restartmap received");
}

void NetManager_GotoNext() {
    const int32_t next = NetManager_GetNextMap();
    DebugConsole_printf("Next map is id=%d\n", next);
    // Passes straight on, so it has the same checks as NetManager_GotoMap.
    NetManager_GotoMap(next);
}

// ---- Votes ----

void NetManager_VoteMap(int32_t missionID) {
    if (!IsRemoteOnServer()) {
        DebugConsole_printf("NetManager_VoteMap: Not on server or not using remote eval\n");
        return;
    }
    const int32_t requester = NetworkCommand_GetRemoteEvalNetworkID();
    NetworkClient* voter = NetManager_GetClientFromNetworkID(requester);
    if (!voter) {
        NetManager_LogMessage("Vote messsage received by unknown player\n");
        return;
    }
    // A map that is not multiplayer, or an unknown map, is dropped silently and the client keeps
    // its previous vote.
    if (!IsMultiplayerMap(missionID)) return;
    voter->nMapVote = missionID;
    DebugConsole_printf("NetManager_VoteMap: Placed vote for map [%d] for client %d\n", missionID, requester);
}

int32_t NetManager_GetVoteCount(int32_t networkID) {
    int32_t votes = 0;
    // Counts every client whose kick vote names networkID, including the target's own vote.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nKickVote == networkID) ++votes;
    return votes;
}

int32_t NetManager_GetKickMin() {
    const int32_t players = NetManager_GetActiveSettngs()->nPlayers;
    // Worked values: 10 players give 4.0 + 0.5 = 4.5, truncated to 4. Seven players give 3.3, so
    // 3. Three players give 1.7, so 1, which is raised to 2.
    const int32_t share = int32_t(double(players) * 40.0 / 100.0 + 0.5);
    return share > 2 ? share : 2;
}

void NetManager_CountKickVotes() {
    Candidate winner{};
    // No kick happens when the count fails or the leading candidate is below the minimum.
    if (!Tally(true, &winner) || winner.nCount < NetManager_GetKickMin()) return;
    // The votes are cleared before the kick order, so the same votes cannot count a second time.
    NetManager_ClearVotes(winner.nID);
    NetManager_LogMessageF("SERVER KICKING PLAYER [%d] AFTER COUNTING VOTES\n", winner.nID);
    EvalAtServer("NetManager_KickPlayer(%d)", winner.nID);
}

void NetManager_CountMapVotes() {
    Candidate winner{};
    // A map change needs at least 2 votes for a map other than the current one. It then goes
    // through NetManager_GotoMap like an operator's command.
    if (!Tally(false, &winner) || winner.nID == NetManager_GetCurrentMap() || winner.nCount < 2) return;
    NetManager_LogMessageF("SERVER CHANGING MAP TO [%d] AFTER COUNTING VOTES\n", winner.nID);
    EvalAtServer("NetManager_GotoMap(%d)", winner.nID);
}
