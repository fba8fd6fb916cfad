/*
 * Keeps the two team scores on a TeamManager task, found as the first child of its type under the
 * network manager's task, and picks teams from a count of the connected clients. Open must run
 * first: until it registers the type, New and every lookup return null, the score calls do nothing
 * and GetScore gives -1. AddScore clamps to 0..INT32_MAX and sends a score update only on a real
 * change, while SetScore and ClearScore write silently. Rebalance, under the auto-balance setting,
 * turns the team counts into remote team-change requests.
 */
#include "multiplayer/teammanager.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/debugconsole.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"

namespace {

struct TeamManagerState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Seeded once from the timer in Open, so the tie-break between even teams differs from run to
    // run.
    Random tRandom{};  // the choice between even teams
};

TeamManagerState TeamManager_t;

void* TeamManager_CreateHandler(QTask* task, void*) {
    auto* t = reinterpret_cast<TeamManager*>(task);
    t->anScore[0] = 0;
    t->anScore[1] = 0;
    t->nReserved = 0;
    return nullptr;
}

// Any team other than 1, including -1 or a stray value, maps to slot 0, so a bad team number never
// reads or writes past the two-element score array.
int32_t ScoreIndex(int32_t team) { return team == 1 ? 1 : 0; }

void LogTeamNone(const NetworkClient* client) {
    char line[160];
    std::snprintf(line, sizeof line, "GetFairTeam: Player on TEAM_NONE, player name=%.63s\n", client->zName);
    NetManager_LogMessage(line);
}

}  // namespace

void TeamManager_Open() {
    TeamManager_t.eType = QTask_NewQTaskType("TeamManager", sizeof(TeamManager), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(TeamManager_t.eType, QTASK_EVENT_CREATE, TeamManager_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(TeamManager_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    Random_RandomizeState(&TeamManager_t.tRandom, Timer_Read());
}

void TeamManager_Close() {
    // Resetting the type afterwards makes later New and GetTeamManager calls return null instead
    // of using a deleted type.
    if (TeamManager_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(TeamManager_t.eType);
    TeamManager_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType TeamManager_GetQTaskType() { return TeamManager_t.eType; }

TeamManager* TeamManager_New(QTask* parent, void* context) {
    if (TeamManager_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<TeamManager*>(QTask_NewFn(parent, TeamManager_t.eType, context));
}

TeamManager* TeamManager_GetTeamManager() {
    QTask* manager = NetManager_GetQTask();
    if (!manager || TeamManager_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<TeamManager*>(QTask_GetFirstChildOfType(manager, TeamManager_t.eType));
}

int32_t TeamManager_GetScore(int32_t team) {
    const TeamManager* t = TeamManager_GetTeamManager();
    return t ? t->anScore[ScoreIndex(team)] : -1;
}

int32_t TeamManager_GetMaxScore() {
    const TeamManager* t = TeamManager_GetTeamManager();
    if (!t) return 0;
    return t->anScore[0] > t->anScore[1] ? t->anScore[0] : t->anScore[1];
}

void TeamManager_AddScore(int32_t points, int32_t team) {
    TeamManager* t = TeamManager_GetTeamManager();
    if (!t) return;
    int32_t& score = t->anScore[ScoreIndex(team)];
    const int32_t old = score;
    // In 64 bits: a score near the limit must not wrap below 0.
    int64_t sum = int64_t(score) + points;
    // Example: score 10 and points -25 give -15, stored as 0; score INT32_MAX-1 and points 5 are
    // held at INT32_MAX.
    if (sum < 0) sum = 0;
    if (sum > INT32_MAX) sum = INT32_MAX;
    score = int32_t(sum);
    // An add that changes nothing, such as a negative add to a score already at 0 or a positive
    // one at the limit, sends no update.
    if (score != old) NetManager_SendScoreUpdate();
}

void TeamManager_SetScore(int32_t team, int32_t score) {
    TeamManager* t = TeamManager_GetTeamManager();
    if (t) t->anScore[ScoreIndex(team)] = score;
}

void TeamManager_ClearScore() {
    TeamManager* t = TeamManager_GetTeamManager();
    if (!t) return;
    t->anScore[0] = 0;
    t->anScore[1] = 0;
}

void TeamManager_CountPlayers(int32_t* team0, int32_t* team1) {
    int32_t n0 = 0, n1 = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (c->nTeam == 0)
            ++n0;
        else if (c->nTeam == 1)
            ++n1;
        else
            // A team outside -1..1 cannot come from a player (the join and
            // settings messages refuse it); it counts as none rather than
            // ending the server.
            LogTeamNone(c);
    }
    if (team0) *team0 = n0;
    if (team1) *team1 = n1;
}

int32_t TeamManager_GetNumberOfTeamClients(int32_t team) {
    int32_t n = 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nTeam == team) ++n;
    return n;
}

int32_t TeamManager_GetFairTeam(int32_t wanted) {
    int32_t n0 = 0, n1 = 0;
    TeamManager_CountPlayers(&n0, &n1);
    // Only equal counts fall through to the wanted team or the random pick.
    if (n1 < n0) {
        NetManager_LogMessage("TeamManager: Selecting BAD to balance\n");
        return 1;
    }
    if (n0 < n1) {
        NetManager_LogMessage("TeamManager: Selecting GOOD to balance\n");
        return 0;
    }
    if (wanted == -1) {
        NetManager_LogMessage("TeamManager: Selecting RANDOM TEAM (was balanced)\n");
        return Random_GetRandomBool(&TeamManager_t.tRandom) ? 0 : 1;
    }
    NetManager_LogMessage("TeamManager: Selecting INPUT TEAM (was balanced\n");
    return wanted;
}

void TeamManager_SendChangeTeamRequest(int32_t networkID, int32_t team) {
    char text[64];
    // The request is script text evaluated remotely for the given network ID; the client's team is
    // not changed on this side.
    std::snprintf(text, sizeof text, "NetManager_RequestTeamChange(%d)", team);
    NetworkCommand_RemoteEval(text, networkID, 0);
    char line[96];
    std::snprintf(line, sizeof line, "NetManager_RequestTeamChange: Requesting [%d] to team %d", networkID, team);
    NetManager_LogMessage(line);
}

void TeamManager_Rebalance() {
    if (!NetManager_GetActiveSettngs()->isAutoBalance) return;
    int32_t n0 = 0, n1 = 0;
    TeamManager_CountPlayers(&n0, &n1);
    const int32_t d = std::abs(n0 - n1);
    if (d <= 1) {
        NetManager_LogMessage("TeamManager_Rebalance: Teams are balanced\n");
        return;
    }
    // Moving half the difference evens the teams: 5 against 1 gives d 4, so two players are asked
    // to join team 1, leaving 3 and 3 once they comply.
    int32_t left = d / 2;
    const int32_t target = n1 < n0 ? 1 : 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c && left > 0; c = NetManager_GetNextClient(c)) {
        // Any client not already on the target counts, so one on neither team may be asked too;
        // the loop stops once left reaches 0 or the clients run out.
        if (c->nTeam == target) continue;
        TeamManager_SendChangeTeamRequest(c->nNetworkID, target);
        --left;
    }
}

void TeamManager_ListTeamsForClients() {
    DebugConsole_printf("TeamManager: List of clientIDs and teams[T2]\n");
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        DebugConsole_printf(" Player '%.63s' [id=%d] is on team %d\n", c->zName, c->nNetworkID, c->nTeam);
}
